// The certificate summary of the dialogs against what "openssl x509" prints.
#include <gtest/gtest.h>

#include <string>

#include "cert_summary.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

// The value after "name=" on the line of openssl's output that starts with it.
std::string field(const std::string &output, const std::string &name) {
    const auto at = output.find(name + "=");
    if (at == std::string::npos) return {};
    const auto start = at + name.size() + 1;
    return output.substr(start, output.find('\n', start) - start);
}

struct SummaryCase {
    const char *subject;
    const char *serial;
};

TEST(CertSummary, MatchesOpenSsl) {
    const SummaryCase cases[] = {
        {"/C=KR/O=Test, Inc./OU=Unit+CN=Holder Name", "0x00ABCDEF01"},
        {"/CN=only", "0x7F"},
        {"/O=no common name", "0x0102030405060708090A0B0C0D0E0F1011121314"},
    };
    ScratchDir dir;
    ASSERT_TRUE(run(dir, "openssl genrsa -out key.pem 1024"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.subject);
        ASSERT_TRUE(run(dir, std::string("openssl req -x509 -key key.pem -days 400 -multivalue-rdn -subj '") +
                                 c.subject + "' -set_serial " + c.serial + " -outform DER -out cert.der"));
        const std::string printed = output_of(dir,
                                              "openssl x509 -inform DER -in cert.der -noout -nameopt RFC2253 "
                                              "-subject -issuer -serial -dates -dateopt iso_8601");
        const std::string sha1 = output_of(dir, "openssl x509 -inform DER -in cert.der -noout -fingerprint -sha1");
        const std::string sha256 = output_of(dir, "openssl x509 -inform DER -in cert.der -noout -fingerprint -sha256");
        const auto summary = brisca::summarize_certificate(read_bytes(dir / "cert.der"));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->subject, field(printed, "subject"));
        EXPECT_EQ(summary->issuer, field(printed, "issuer"));
        EXPECT_EQ(summary->serial, field(printed, "serial"));
        // openssl writes "2026-12-14 17:13:14Z".
        EXPECT_EQ(summary->notBefore + "Z", field(printed, "notBefore"));
        EXPECT_EQ(summary->notAfter + "Z", field(printed, "notAfter"));
        EXPECT_EQ(summary->sha1, field(sha1, "sha1 Fingerprint"));
        EXPECT_EQ(summary->sha256, field(sha256, "sha256 Fingerprint"));
    }
}

TEST(CertSummary, CommonNameOrWholeSubject) {
    ScratchDir dir;
    ASSERT_TRUE(run(dir, "openssl genrsa -out key.pem 1024"));
    const std::pair<const char *, const char *> cases[] = {
        {"/C=KR/O=Org/CN=Kim\\, Minsu", "Kim, Minsu"},
        {"/O=Org/OU=Unit", "OU=Unit,O=Org"},
    };
    for (const auto &[subject, expected] : cases) {
        ASSERT_TRUE(
            run(dir, std::string("openssl req -x509 -key key.pem -subj '") + subject + "' -outform DER -out cert.der"));
        const auto summary = brisca::summarize_certificate(read_bytes(dir / "cert.der"));
        ASSERT_TRUE(summary);
        EXPECT_EQ(summary->commonName, expected);
        EXPECT_EQ(summary->issuerCommonName, expected);  // self-signed
    }
}

TEST(CertSummary, DatesAcrossCenturiesAndLeapDays) {
    EXPECT_EQ(brisca::utc_text(0), "1970-01-01 00:00:00");
    EXPECT_EQ(brisca::utc_text(951782400), "2000-02-29 00:00:00");
    EXPECT_EQ(brisca::utc_text(4107542399), "2100-02-28 23:59:59");
    EXPECT_EQ(brisca::utc_text(-1), "1969-12-31 23:59:59");
}

TEST(CertSummary, RefusesWhatIsNotACertificate) {
    EXPECT_FALSE(brisca::summarize_certificate(Blob{}));
    EXPECT_FALSE(brisca::summarize_certificate(Blob{0x30, 0x03, 0x02, 0x01, 0x01}));
}

}  // namespace
