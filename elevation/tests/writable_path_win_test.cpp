// CheckVistaWritablePath and kwSHGetFolderPath against the Wine profile.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "Hexmire.h"

namespace {

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(CheckVistaWritablePath, TheProfilesLocalLowInAnyCase) {
    char profile[1024] = "";
    ASSERT_EQ(kwSHGetFolderPath(nullptr, CSIDL_PROFILE, nullptr, 0, profile), 1);
    const std::string folder = profile;
    ASSERT_FALSE(folder.empty());
    struct Case {
        std::string path;
        int under;
    };
    const Case cases[] = {
        {folder + "\\AppData\\LocalLow", 1},
        {folder + "\\appdata\\LOCALLOW\\Korvan\\signCert.der", 1},
        {upper(folder) + "\\aPPdATA\\lOCALlOW\\x", 1},
        {folder + "\\AppData\\Local\\Korvan", 0},
        {folder + "\\AppData\\Roaming", 0},
        {"C:\\Windows\\Temp\\AppData\\LocalLow", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(CheckVistaWritablePath(c.path.c_str()), c.under) << c.path;
}

TEST(KwShGetFolderPath, AnswersOneOnlyWhenTheShellFindsTheFolder) {
    char path[1024] = "";
    EXPECT_EQ(kwSHGetFolderPath(nullptr, CSIDL_WINDOWS, nullptr, 0, path), 1);
    EXPECT_NE(std::string(path).find('\\'), std::string::npos);
    EXPECT_EQ(kwSHGetFolderPath(nullptr, 0x7F, nullptr, 0, path), 0);
}

}  // namespace
