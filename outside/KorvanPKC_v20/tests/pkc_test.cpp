// KVL_ExtractRDN against OpenSSL's RFC 2253 name printing (with bytes above 0x7F left
// as UTF-8, as this library keeps them) for subjects made by openssl req.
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
