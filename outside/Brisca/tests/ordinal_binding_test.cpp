// The agent's way in to Brisca, Mornveil and Talwen: every call here is bound by ordinal
// at link time (the import libraries carry no names), so a wrong ordinal fails at load.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Brisca.h"
#include "Mornveil.h"
#include "Talwen.h"

TEST(OrdinalBinding, BriscaLanguageIsTheSystemDefault) {
    EXPECT_EQ(BNDLG_GetLanguage(), GetSystemDefaultLangID());
}

// Brisca's own column titles: "이름" (Korean, code page 949) at 2000 and "Name" at 2001.
struct TextCase {
    unsigned short language;
    unsigned id;
    int size;
    std::string expected;
};

TEST(OrdinalBinding, BriscaTextsFollowTheLanguagePairRule) {
    void *module = GetModuleHandleW(L"Brisca.dll");
    ASSERT_NE(module, nullptr);
    const TextCase cases[] = {
        {1042, 2000, 64, "\xC0\xCC\xB8\xA7"},
        {0, 2000, 64, "\xC0\xCC\xB8\xA7"},  // language not known yet: Korean
        {1033, 2000, 64, "Name"},
        {1041, 2002, 64, "Issuer"},   // every other language reads English
        {1042, 2000, 4, "\xC0\xCC"},  // never half a double-byte character
        {1033, 2000, 3, "Na"},
        {1033, 9999, 64, ""},  // no such string
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + "/" + std::to_string(c.id) + "/" + std::to_string(c.size));
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(BNDLG_LoadStringLang(c.language, module, c.id, buffer, c.size), static_cast<int>(c.expected.size()));
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    EXPECT_EQ(BNDLG_LoadStringLang(1033, module, 2000, nullptr, 10), 0);
}

TEST(OrdinalBinding, MornveilKeyFolderRoundTrip) {
    ASSERT_EQ(BNSTORE_SetKeyDir("C:\\KorvanSSL\\Key\\"), 0);
    char folder[64] = {};
    ASSERT_EQ(BNSTORE_GetKeyDir(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "C:\\KorvanSSL\\Key\\");
    CertSelection *selection = BNSTORE_NewSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(BNSTORE_FreeSelection(selection), 0);
}

TEST(OrdinalBinding, TalwenTrimsInPlace) {
    char text[] = " \t value \r\n";
    EXPECT_STREQ(BNKW_TrimLeft(BNKW_TrimRight(text)), "value");
}

TEST(OrdinalBinding, DialogsRefuseBadArgumentsWithoutOpening) {
    unsigned char notACertificate[] = {0x30, 0x03, 0x02, 0x01, 0x01};
    BIN bad{static_cast<int>(sizeof notACertificate), notACertificate};
    EXPECT_EQ(BNDLG_ShowCertificate(1033, nullptr, &bad, 0, ""), -1);
    EXPECT_EQ(BNDLG_ShowCertificate(1033, nullptr, nullptr, 0, ""), -1);
    EXPECT_EQ(
        BNDLG_SelectCertificate(1033, nullptr, nullptr, 3, 0, "", "", nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, 0x50, 0, 0x38F0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0),
        -1);
}
