/*
 * Tests the installer's layout: the folders derived from the Program Files path and the system
 * folder, the file list, its match with the kit's list file, and the uninstall switch.
 */
#include "install_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(InstallLayout, FoldersFollowProgramFilesAndTheSystemDrive) {
    // The product folders follow the Program Files path given, here D:\Apps. The NPKI folder goes
    // under Program Files on the system folder's drive, here C:.
    const std::optional<SetupFolders> folders = MakeSetupFolders("D:\\Apps", "C:\\WINDOWS\\system32");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->maker, "D:\\Apps\\Brennic");
    EXPECT_EQ(folders->install, "D:\\Apps\\Brennic\\Pelorin");
    EXPECT_EQ(folders->conf, "D:\\Apps\\Brennic\\Pelorin\\conf");
    EXPECT_EQ(folders->log, "D:\\Apps\\Brennic\\Pelorin\\log");
    EXPECT_EQ(folders->caStore, "D:\\Apps\\Brennic\\CertStorage");
    EXPECT_EQ(folders->npki, "C:\\Program Files\\NPKI");
    // An empty system folder, or one without a drive letter, gives no folders at all.
    EXPECT_FALSE(MakeSetupFolders("C:\\Program Files", ""));
    EXPECT_FALSE(MakeSetupFolders("C:\\Program Files", "\\WINDOWS"));
}

TEST(InstallLayout, TheFileListHoldsThirtySixDistinctFilesEndingWithTheSessionLibrary) {
    // The set keeps only distinct names, so any duplicate in kInstallFiles would lower the count
    // below 36.
    std::set<std::string> names(kInstallFiles.begin(), kInstallFiles.end());
    EXPECT_EQ(names.size(), 36u);
    EXPECT_STREQ(kInstallFiles.front(), "Tamsel.dll");
    EXPECT_STREQ(kInstallFiles[31], "Torvick.exe");
    EXPECT_STREQ(kInstallFiles.back(), "KorvanSession.dll");
    EXPECT_TRUE(names.count(std::string(kKeptIfPresent)));
}

using NamesByKind = std::map<std::string, std::vector<std::string>>;

// The kit's list as tools/make-kit and the installer's end-to-end tests read it: a name and
// a kind a line; a line of another shape is kept under "malformed".
NamesByKind ReadKitList() {
    NamesByKind kinds;
    std::ifstream list(KIT_FILES_LIST);
    std::string line;
    while (std::getline(list, line)) {
        // Empty lines and lines starting with # are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, kind, extra;
        // A line counts only with exactly two whitespace-separated fields. A missing kind or a
        // third field puts the whole line under malformed.
        if (fields >> name >> kind && !(fields >> extra))
            kinds[kind].push_back(name);
        else
            kinds["malformed"].push_back(line);
    }
    return kinds;
}

TEST(InstallLayout, TheKitListNamesEveryFileTheInstallerTakesFromItsSource) {
    const NamesByKind expected = {
        {"install", {kInstallFiles.begin(), kInstallFiles.end()}},
        {"config", {kSourceConfig}},
        {"setup", {kSetupProgram}},
        {"errpage", {kErrorPageConfig}},
        {"table", {kConfigTables.begin(), kConfigTables.end()}},
        {"calist", {kCaList}},
        {"folder", {kCaStoreFolder, kNpkiFolder}},
        {"plugin", {kPluginFiles.begin(), kPluginFiles.end()}},
    };
    // The map compares the names of each kind in order. So the list file must give each kind's
    // files in the constants' order, and any malformed line fails the test.
    EXPECT_EQ(ReadKitList(), expected);
}

TEST(InstallLayout, OnlyTheExactArgumentUninstalls) {
    EXPECT_TRUE(IsUninstallCommand("-ui"));
    // The match is exact and case-sensitive: blanks, another case, a slash, an extra letter or
    // quotes all fail.
    for (const char *other : {"", "-UI", "-Ui", " -ui", "-ui ", "/ui", "-uix", "\" -ui\""})
        EXPECT_FALSE(IsUninstallCommand(other)) << other;
}

}  // namespace
