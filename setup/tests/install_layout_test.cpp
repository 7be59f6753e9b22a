#include "install_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

TEST(InstallLayout, FoldersFollowProgramFilesAndTheSystemDrive) {
    const std::optional<SetupFolders> folders = MakeSetupFolders("D:\\Apps", "C:\\WINDOWS\\system32");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->maker, "D:\\Apps\\Brennic");
    EXPECT_EQ(folders->install, "D:\\Apps\\Brennic\\Pelorin");
    EXPECT_EQ(folders->conf, "D:\\Apps\\Brennic\\Pelorin\\conf");
    EXPECT_EQ(folders->log, "D:\\Apps\\Brennic\\Pelorin\\log");
    EXPECT_EQ(folders->caStore, "D:\\Apps\\Brennic\\CertStorage");
    EXPECT_EQ(folders->npki, "C:\\Program Files\\NPKI");
    EXPECT_FALSE(MakeSetupFolders("C:\\Program Files", ""));
    EXPECT_FALSE(MakeSetupFolders("C:\\Program Files", "\\WINDOWS"));
}

TEST(InstallLayout, TheFileListHoldsThirtySixDistinctFilesEndingWithTheSessionLibrary) {
    std::set<std::string> names(kInstallFiles.begin(), kInstallFiles.end());
    EXPECT_EQ(names.size(), 36u);
    EXPECT_STREQ(kInstallFiles.front(), "Tamsel.dll");
    EXPECT_STREQ(kInstallFiles[31], "Torvick.exe");
    EXPECT_STREQ(kInstallFiles.back(), "KorvanSession.dll");
    EXPECT_TRUE(names.count(std::string(kKeptIfPresent)));
}

TEST(InstallLayout, OnlyTheExactArgumentUninstalls) {
    EXPECT_TRUE(IsUninstallCommand("-ui"));
    for (const char *other : {"", "-UI", "-Ui", " -ui", "-ui ", "/ui", "-uix", "\" -ui\""})
        EXPECT_FALSE(IsUninstallCommand(other)) << other;
}

}  // namespace
