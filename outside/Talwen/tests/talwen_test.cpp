// Talwen's helpers with the install folder under a scratch "ProgramFiles".
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Talwen.h"
#include "cert_test_support.h"
#include "path_verify.h"

using namespace korvan::cert::testing;

namespace {

using TalwenTest = InstallFolderTest;

TEST_F(TalwenTest, ProgramFilesAndVerifyFilePathFollowTheVariable) {
    char buffer[1024] = "untouched";
    ASSERT_EQ(BNKW_GetProgramFilesDir(buffer), 0);
    EXPECT_EQ(std::string(buffer), dir_.path());
    char *path = BNKW_GetVerifyFilePath();
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), system_path(dir_ / "Brennic/Pelorin/certs/verify.pem"));
    BNKW_MemFree(path);
}

TEST_F(TalwenTest, TrimsRemoveBlanksAtEachEnd) {
    struct Case {
        const char *input, *right, *left;
    };
    const Case cases[] = {
        {"  a b \t\r\n", "  a b", "a b \t\r\n"},
        {"", "", ""},
        {" \t ", "", ""},
        {"abc", "abc", "abc"},
    };
    for (const auto &c : cases) {
        std::string right = c.input, left = c.input;
        BNKW_TrimRight(right.data());
        BNKW_TrimLeft(left.data());
        EXPECT_STREQ(right.c_str(), c.right) << '"' << c.input << '"';
        EXPECT_STREQ(left.c_str(), c.left) << '"' << c.input << '"';
    }
}

TEST_F(TalwenTest, IssuerClassesComeFromTheTable) {
    std::ofstream(dir_ / "Brennic/Pelorin/conf/IssuerClass.cfg")
        << "# class and issuer name\r\n6 CN=Directory CA,O=Korvan\r\n3 CN=Other CA,O=Korvan\r\nbad line\n";
    EXPECT_EQ(BNKW_ClassifyIssuer("CN=Directory CA,O=Korvan", nullptr, 0, 0), 6);
    EXPECT_EQ(BNKW_ClassifyIssuer("CN=Other CA,O=Korvan", nullptr, 0, 0), 3);
    EXPECT_EQ(BNKW_ClassifyIssuer("CN=Unlisted", nullptr, 0, 0), 0);
    EXPECT_EQ(BNKW_ClassifyIssuer(nullptr, nullptr, 0, 0), 0);
}

TEST_F(TalwenTest, ErrorTextsCarryThePcTimeForValidityErrors) {
    char message[4096], pcTime[1024];
    ASSERT_EQ(BNKW_GetVerifyErrorText(korvan::cert::kPathExpired, message, pcTime), 0);
    EXPECT_STREQ(message, "The certificate has expired.");
    EXPECT_EQ(std::strlen(pcTime), 19u);  // YYYY-MM-DD HH:MM:SS
    ASSERT_EQ(BNKW_GetVerifyErrorText(korvan::cert::kPathSignatureInvalid, message, pcTime), 0);
    EXPECT_STREQ(message, "The signature of the certificate is not valid.");
    EXPECT_STREQ(pcTime, "");
    ASSERT_EQ(BNKW_GetVerifyErrorText(77, message, pcTime), 0);
    EXPECT_STREQ(message, "Certificate verification failed (error 77).");
}

}  // namespace
