// The low-integrity folder rule: the profile's AppData\LocalLow in any ASCII case.
#include <string>

#include <gtest/gtest.h>

#include "writable_path.h"

namespace {

TEST(WritablePath, OnlyPathsUnderLocalLowCount) {
    struct Case {
        const char *path;
        bool under;
    };
    const char *profile = "C:\\Users\\Kim";
    const Case cases[] = {
        {"C:\\Users\\Kim\\AppData\\LocalLow\\Korvan\\cert.der", true},
        {"c:\\users\\kim\\appdata\\locallow", true},
        {"C:\\USERS\\KIM\\APPDATA\\LOCALLOW\\x", true},
        {"C:\\Users\\Kim\\aPpDaTa\\LoCaLlOw\\x", true},
        {"C:\\Users\\Kim\\AppData\\Local\\Korvan", false},
        {"C:\\Users\\Kim\\AppData\\LocalLo", false},
        {"C:\\Users\\Kimberly\\AppData\\LocalLow", false},
        {"D:\\Users\\Kim\\AppData\\LocalLow", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hexmire::IsUnderLowIntegrityFolder(c.path, profile), c.under) << (c.path ? c.path : "(null)");
}

TEST(WritablePath, AnEmptyProfileLeavesTheBareFolder) {
    EXPECT_TRUE(hexmire::IsUnderLowIntegrityFolder("\\AppData\\LocalLow\\x", ""));
    EXPECT_FALSE(hexmire::IsUnderLowIntegrityFolder("C:\\AppData\\LocalLow", ""));
}

TEST(WritablePath, AFolderCutToItsBufferStillCompares) {
    const std::string profile(1100, 'p');
    // "%s\AppData\LocalLow" of a 1,100-character profile keeps its first 1,023 characters.
    EXPECT_TRUE(hexmire::IsUnderLowIntegrityFolder(std::string(1023, 'P').c_str(), profile.c_str()));
    EXPECT_FALSE(hexmire::IsUnderLowIntegrityFolder(std::string(1022, 'p').c_str(), profile.c_str()));
}

}  // namespace
