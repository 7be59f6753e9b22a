// BNKW_IsAcceptableCert over certificates that OpenSSL and python3-cryptography make: the
// issuer class from the install folder's table and the validity period.
#include <fstream>
#include <string>

#include "Talwen.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

class AcceptableCertTest : public InstallFolderTest {
protected:
    Blob self_signed(const std::string &subject) {
        const std::string der = dir_ / (subject.substr(subject.rfind('=') + 1) + ".der");
        EXPECT_TRUE(run(dir_, "openssl req -x509 -newkey rsa:1024 -nodes -keyout k.pem -outform DER -days 5 -subj '" +
                                  subject + "' -out '" + der + "'"));
        return read_bytes(der);
    }
    // Valid from 20 to 10 days ago, or from 10 to 20 days ahead.
    Blob outside_validity(bool expired) {
        const std::string der = dir_ / "dated.der";
        const std::string script =
            "import datetime as d\n"
            "from cryptography import x509\n"
            "from cryptography.x509.oid import NameOID\n"
            "from cryptography.hazmat.primitives import hashes, serialization\n"
            "from cryptography.hazmat.primitives.asymmetric import rsa\n"
            "k = rsa.generate_private_key(public_exponent=65537, key_size=1024)\n"
            "n = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, 'Dated')])\n"
            "now = d.datetime.now(d.timezone.utc)\n"
            "s = now + d.timedelta(days=" +
            std::string(expired ? "-20" : "10") +
            ")\n"
            "c = (x509.CertificateBuilder().subject_name(n).issuer_name(n).public_key(k.public_key())\n"
            "     .serial_number(7).not_valid_before(s).not_valid_after(s + d.timedelta(days=10))\n"
            "     .sign(k, hashes.SHA256()))\n"
            "open('" +
            der + "', 'wb').write(c.public_bytes(serialization.Encoding.DER))\n";
        std::ofstream(dir_ / "dated.py") << script;
        EXPECT_TRUE(run(dir_, "python3 dated.py"));
        return read_bytes(der);
    }
    static int acceptable(const Blob &der, int issuerClass, int checkValidity) {
        return BNKW_IsAcceptableCert(issuerClass, checkValidity, 0, der.data(), static_cast<int>(der.size()));
    }
};

TEST_F(AcceptableCertTest, IssuerClassMustMatchTheTableUnlessZero) {
    std::ofstream(dir_ / "Brennic/Pelorin/conf/IssuerClass.cfg") << "4 O=Korvan,CN=Class CA\n";
    const Blob listed = self_signed("/CN=Class CA/O=Korvan"), unlisted = self_signed("/CN=Stranger");
    EXPECT_EQ(acceptable(listed, 4, 0), 1);
    EXPECT_EQ(acceptable(listed, 5, 0), 0);
    EXPECT_EQ(acceptable(listed, 0, 1), 1);
    EXPECT_EQ(acceptable(unlisted, 4, 0), 0);
    EXPECT_EQ(acceptable(unlisted, 0, 0), 1);
}

TEST_F(AcceptableCertTest, ValidityCountsOnlyWhenAskedFor) {
    for (bool expired : {true, false}) {
        const Blob dated = outside_validity(expired);
        EXPECT_EQ(acceptable(dated, 0, 1), 0) << expired;
        EXPECT_EQ(acceptable(dated, 0, 0), 1) << expired;
    }
}

TEST_F(AcceptableCertTest, MissingOrMalformedCertificatesAreRefused) {
    const unsigned char garbage[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    EXPECT_EQ(BNKW_IsAcceptableCert(0, 0, 0, garbage, sizeof garbage), 0);
    EXPECT_EQ(BNKW_IsAcceptableCert(0, 0, 0, nullptr, 10), 0);
}

}  // namespace
