// Test support of the routing tests: a scratch install folder, removed at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

class ScratchInstallDir {
public:
    ScratchInstallDir() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        root_ = std::filesystem::temp_directory_path() /
                ("pelorin-routing-" + std::string(info->test_suite_name()) + "-" + info->name());
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_ / "conf");
    }
    ~ScratchInstallDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // The folder as the agent passes it: its Windows form on Windows.
    std::string Path() const { return root_.string(); }
    std::filesystem::path BypassFile() const { return root_ / "conf" / "enc_deny.ini"; }
    void WriteBypassFile(std::string_view text) const {
        std::ofstream file(BypassFile(), std::ios::binary | std::ios::trunc);
        file << text;
    }
    void RemoveBypassFile() const { std::filesystem::remove(BypassFile()); }

private:
    std::filesystem::path root_;
};
