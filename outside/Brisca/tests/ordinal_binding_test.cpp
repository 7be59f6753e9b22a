// The agent's way in to Brisca, Mornveil and Talwen: every call here is bound by ordinal
// at link time (the import libraries carry no names), so a wrong ordinal fails at load.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "Brisca.h"
#include "Mornveil.h"
#include "Talwen.h"

TEST(OrdinalBinding, BriscaLanguageIsTheSystemDefault)
{
    EXPECT_EQ(BNDLG_GetLanguage(), GetSystemDefaultLangID());
}

TEST(OrdinalBinding, MornveilKeyFolderRoundTrip)
{
    ASSERT_EQ(BNSTORE_SetKeyDir("C:\\KorvanSSL\\Key\\"), 0);
    char folder[64] = {};
    ASSERT_EQ(BNSTORE_GetKeyDir(folder, sizeof folder), 0);
    EXPECT_STREQ(folder, "C:\\KorvanSSL\\Key\\");
    CertSelection *selection = BNSTORE_NewSelection();
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(BNSTORE_FreeSelection(selection), 0);
}

TEST(OrdinalBinding, TalwenTrimsInPlace)
{
    char text[] = " \t value \r\n";
    EXPECT_STREQ(BNKW_TrimLeft(BNKW_TrimRight(text)), "value");
}
