#include <gtest/gtest.h>

#include "netscape_window_title.h"
#include "profile_paths.h"

namespace {

struct TitleCase {
    const char *title;
    const char *suffix;
    bool netscape;
};

std::ostream &operator<<(std::ostream &out, const TitleCase &c) {
    return out << c.title;
}

class WindowTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitle, TellsNetscapeBrowserWindows) {
    EXPECT_EQ(TitleSuffix(GetParam().title), GetParam().suffix);
    EXPECT_EQ(IsNetscapeWindowTitle(GetParam().title), GetParam().netscape);
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowTitle,
                         testing::Values(TitleCase{"Home Page - Netscape", "Netscape", true},
                                         TitleCase{"Home Page - NETSCAPE", "NETSCAPE", false},
                                         TitleCase{"Home - Page - Netscape 6", "Netscape 6", true},
                                         TitleCase{"Netscape", "Netscape", true},
                                         TitleCase{"About Netscape - Notepad", "Notepad", false},
                                         TitleCase{"Netscape Messenger", "Netscape Messenger", false},
                                         TitleCase{"a -Netscape", "etscape", false}, TitleCase{"x-", "", false},
                                         TitleCase{"", "", false}));

TEST(WindowTitle, CaseIsIgnoredOnceTheTitleNamesNetscape) {
    EXPECT_TRUE(IsNetscapeWindowTitle("Netscape page - netscape"));
}

TEST(ProfilePaths, Netscape4PrefsUnderTheInstallFolderParent) {
    EXPECT_EQ(Netscape4PrefsPath("C:\\Program Files\\Netscape\\Communicator\\Program", "me"),
              "C:\\Program Files\\Netscape\\Communicator\\Users\\me\\prefs.js");
    EXPECT_EQ(Netscape4PrefsPath("C:\\Netscape\\", "me"), "C:\\Netscape\\Users\\me\\prefs.js");
}

TEST(ProfilePaths, MozillaAndNetscape6Roots) {
    EXPECT_EQ(MozillaProfileRoot("C:\\WINNT", false),
              "C:\\WINNT\\Profiles\\Administrator\\Application Data\\Mozilla\\Users50");
    EXPECT_EQ(MozillaProfileRoot("C:\\WINDOWS", true), "C:\\WINDOWS\\Application Data\\Mozilla\\Users50");
    EXPECT_EQ(Netscape6ProfileRoot("C:\\Program Files"), "C:\\Program Files\\Netscape\\Users50");
}

TEST(ProfilePaths, TheFirstFolderOfAListing) {
    const std::vector<FolderEntry> listing = {
        {".", true}, {"..", true}, {"notes.txt", false}, {"default", true}, {"other", true}};
    EXPECT_EQ(ChooseProfileFolder(listing), "default");
    // The first entry counts too when it is a folder.
    const std::vector<FolderEntry> withoutDots = {{"abc.slt", true}, {"x", true}};
    EXPECT_EQ(ChooseProfileFolder(withoutDots), "abc.slt");
    const std::vector<FolderEntry> filesOnly = {{".", true}, {"prefs.js", false}};
    EXPECT_FALSE(ChooseProfileFolder(filesOnly));
}

}  // namespace
