// KVL_ExtractRDN against OpenSSL's RFC 2253 name printing (with bytes above 0x7F left
// as UTF-8, as this library keeps them) for subjects made by openssl req, and
// KVL_ExtractCertInfo against what openssl req was asked to put in.
#include <string>

#include "Dravik.h"
#include "KorvanPKC.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

struct Subject {
    const char *subj;
    bool multiValued;
};

const Subject kSubjects[] = {
    {"/C=KR/ST=Seoul/L=Gangnam/O=Korvan Test/OU=Dev/CN=client.example", false},
    {"/CN=Comma, Plus\\+ Quote\" Less< Greater> Semi; Back\\\\", false},
    {"/O= leading and trailing /CN=#hash", false},
    {"/C=KR/O=\xED\x95\x9C\xEA\xB5\xAD\xEC\xA0\x84\xEC\x9E\x90/CN=\xED\x99\x8D\xEA\xB8\xB8\xEB\x8F\x99", false},
    {"/DC=org/DC=example/UID=user7/emailAddress=user7@example.org/CN=User Seven", false},
    {"/O=Multi/CN=Alpha+serialNumber=12345", true},
    {"/O=Titles/title=Boss/postalCode=06236/street=1 Main St", false},
};

class PkcTest : public ::testing::TestWithParam<Subject> {};

TEST_P(PkcTest, SubjectAndIssuerTextsMatchOpenSsl) {
    ScratchDir dir;
    const Subject &s = GetParam();
    std::string command = "openssl req -x509 -newkey rsa:1024 -nodes -keyout key.pem -out cert.pem -days 2 -utf8 ";
    if (s.multiValued) command += "-multivalue-rdn ";
    command += "-subj '" + std::string(s.subj) + "'";
    ASSERT_TRUE(run(dir, command));
    ASSERT_TRUE(run(dir, "openssl x509 -in cert.pem -outform DER -out cert.der"));
    std::string expected = output_of(dir, "openssl x509 -in cert.pem -noout -subject -nameopt RFC2253,-esc_msb");
    ASSERT_EQ(expected.rfind("subject=", 0), 0u) << expected;
    expected = expected.substr(8, expected.find_last_not_of("\n") - 7);

    DecodedCertificate cert(read_bytes(dir / "cert.der"));
    ASSERT_NE(cert.get(), nullptr);
    for (const auto *name : {&cert.get()->tbsCertificate.subject, &cert.get()->tbsCertificate.issuer}) {
        char *text = nullptr;
        ASSERT_EQ(KVL_ExtractRDN(0, name, &text), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), expected);
        KVL_MemFree(text);
    }
}

INSTANTIATE_TEST_SUITE_P(Subjects, PkcTest, ::testing::ValuesIn(kSubjects));

}  // namespace

namespace {

struct InfoCase {
    const char *extensions;  // -addext arguments
    const char *keyUsage;    // expected text at offset 4,516
    int keyUsageBits;
    const char *policies;  // expected text at offset 1,177
};

const InfoCase kInfoCases[] = {
    {"-addext keyUsage=critical,digitalSignature,nonRepudiation", "digitalSignature, nonRepudiation", 0x03, ""},
    {"-addext keyUsage=keyEncipherment,decipherOnly -addext certificatePolicies=1.2.410.200004.5.2.1.2",
     "keyEncipherment, decipherOnly", 0x104, "1.2.410.200004.5.2.1.2"},
    {"-addext certificatePolicies=1.2.3.4,2.5.29.32.0", "", 0, "1.2.3.4 2.5.29.32.0"},
};

class CertInfoTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(CertInfoTest, FieldsMatchOpenSsl) {
    ScratchDir dir;
    const InfoCase &c = GetParam();
    ASSERT_TRUE(run(dir, std::string("openssl req -x509 -newkey rsa:1024 -nodes -keyout key.pem -outform DER "
                                     "-out cert.der -days 30 -set_serial 0x0A1B2C3D4E -subj /CN=Info ") +
                             c.extensions));
    const Blob der = read_bytes(dir / "cert.der");
    KVL_CERT_INFO info;
    ASSERT_EQ(KVL_ExtractCertInfo(0, 0, der.data(), static_cast<int>(der.size()), 1, &info), 0);
    EXPECT_EQ(info.version, 3);
    EXPECT_STREQ(info.serialNumber, "0A1B2C3D4E");
    EXPECT_STREQ(info.keyUsage, c.keyUsage);
    EXPECT_EQ(info.keyUsageBits, c.keyUsageBits);
    EXPECT_STREQ(info.policies, c.policies);

    // openssl prints "notBefore=Jan  2 03:04:05 2025 GMT"; compare through date(1).
    auto iso = [&](const char *which) {
        std::string line = output_of(dir, std::string("openssl x509 -inform DER -in cert.der -noout -") + which);
        line = line.substr(line.find('=') + 1);
        line.erase(line.find_last_not_of('\n') + 1);
        std::string out = output_of(dir, "date -u -d '" + line + "' '+%Y-%m-%d %H:%M:%S'");
        return out.substr(0, out.find('\n'));
    };
    EXPECT_EQ(std::string(info.validity), iso("startdate") + " ~ " + iso("enddate"));
}

INSTANTIATE_TEST_SUITE_P(Extensions, CertInfoTest, ::testing::ValuesIn(kInfoCases));

}  // namespace
