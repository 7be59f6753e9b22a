// Test support of the routing tests: the critical-count header as the client makes
// it, and a scratch install folder, removed at the end.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include "KorvanSession.h"
#endif

// The web-service client's side of the critical-count header: the count's digits
// SEED-CBC encrypted under the shared key, as upper-case hex.
inline std::string CriticalIdHeader(std::string_view count) {
    unsigned char iv[16] = {};
    char out[256] = {};
#ifdef _WIN32
    using EncryptText = int(__cdecl *)(char *, const unsigned char *, int, unsigned char *, const unsigned char *);
    HMODULE library = LoadLibraryA("KorvanSession.dll");
    auto encrypt =
        reinterpret_cast<EncryptText>(reinterpret_cast<void *>(GetProcAddress(library, "SEED_CBC_HEX_EncryptEX")));
    encrypt(out, reinterpret_cast<const unsigned char *>(count.data()), static_cast<int>(count.size()), iv, nullptr);
    FreeLibrary(library);
#else
    SEED_CBC_HEX_EncryptEX(out, reinterpret_cast<const unsigned char *>(count.data()), static_cast<int>(count.size()),
                           iv, nullptr);
#endif
    return out;
}

class ScratchInstallDir {
public:
    ScratchInstallDir() {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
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
