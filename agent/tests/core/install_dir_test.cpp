#include "install_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_support.h"

namespace {

TEST(InstallDir, ProgramFilesRule) {
    struct RuleCase {
        const char *name;
        const char *env;
        const char *systemDir;
        std::size_t size;
        const char *result;  // nullptr: buffer left as passed
    };
    const RuleCase cases[] = {
        {"environment value first", "D:\\Apps", "C:\\WINDOWS\\system32", 1024, "D:\\Apps"},
        {"empty environment value", "", "C:\\WINDOWS\\system32", 1024, ""},
        {"system folder's drive", nullptr, "E:\\WINNT\\system32", 1024, "E:\\Program Files"},
        {"system folder without a backslash", nullptr, "system32", 1024, nullptr},
        {"neither", nullptr, nullptr, 1024, nullptr},
        {"just fits", "123456789", nullptr, 10, "123456789"},
        {"one too long", "1234567890", nullptr, 10, nullptr},
    };
    for (const RuleCase &c : cases) {
        char buffer[1024] = "untouched";
        const bool formed = ComposeProgramFilesDir(c.env, c.systemDir, buffer, c.size);
        EXPECT_EQ(formed, c.result != nullptr) << c.name;
        EXPECT_STREQ(buffer, c.result ? c.result : "untouched") << c.name;
    }
}

class InstallDirFromEnvironment : public ::testing::Test {
protected:
    core_test::KeptEnvironmentValue programFiles_{"ProgramFiles"};
};

TEST_F(InstallDirFromEnvironment, ProgramFilesValueDecidesTheInstallFolder) {
    core_test::set_environment("ProgramFiles", "D:\\Test Programs");
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles);
    EXPECT_STREQ(programFiles, "D:\\Test Programs");
    char install[kPathBufferSize] = "";
    EXPECT_EQ(GetInstallDir(install), 1);
    EXPECT_STREQ(install, "D:\\Test Programs\\Brennic\\Pelorin");
}

TEST_F(InstallDirFromEnvironment, InstallFolderThatDoesNotFitIsRefused) {
    const std::string longFolder(kPathBufferSize - 5, 'p');
    core_test::set_environment("ProgramFiles", longFolder.c_str());
    char install[kPathBufferSize];
    EXPECT_EQ(GetInstallDir(install), 0);
    EXPECT_LT(std::strlen(install), kPathBufferSize);
}

#ifdef _WIN32
TEST_F(InstallDirFromEnvironment, WithoutTheValueTheSystemDriveIsUsed) {
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    for (const char *unset : {static_cast<const char *>(nullptr), ""}) {
        core_test::set_environment("ProgramFiles", unset);
        char programFiles[kPathBufferSize] = "";
        GetProgramFilesDir(programFiles);
        EXPECT_EQ(std::string(programFiles), std::string(system, 2) + "\\Program Files");
    }
}
#else
TEST_F(InstallDirFromEnvironment, WithoutTheValueOnTheHostTheBufferIsLeftAlone) {
    for (const char *unset : {static_cast<const char *>(nullptr), ""}) {
        core_test::set_environment("ProgramFiles", unset);
        char programFiles[kPathBufferSize] = "as passed";
        GetProgramFilesDir(programFiles);
        EXPECT_STREQ(programFiles, "as passed");
    }
}
#endif

}  // namespace
