// Installs the shipped default key before any test runs, as the installer
// would: a registry value on Windows, a key file on the host.
#include "test_key_setting.h"

#include "KorvanSession.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#endif

namespace korvan::testing {
namespace {

#ifdef _WIN32
void InstallShippedKey() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, KORVANSESSION_KEY_SUBKEY, 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExA(key, KORVANSESSION_KEY_VALUE, 0, REG_BINARY, reinterpret_cast<const BYTE *>(kShippedKey.data()),
                       static_cast<DWORD>(kShippedKey.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
}
#else
std::string KeyFilePath() {
    return "/tmp/korvansession-key-" + std::to_string(getpid());
}
void InstallShippedKey() {
    SetKeySettingFile(kShippedKey);
}
#endif

class KeySettingEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallShippedKey(); }
#ifndef _WIN32
    void TearDown() override {
        std::remove(KeyFilePath().c_str());
    }
#endif
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new KeySettingEnvironment);

}  // namespace

#ifndef _WIN32
void SetKeySettingFile(std::string_view bytes) {
    if (bytes.empty()) {
        unsetenv("KORVANSESSION_KEY_FILE");
        return;
    }
    const std::string path = KeyFilePath();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    setenv("KORVANSESSION_KEY_FILE", path.c_str(), 1);
}
#endif

}  // namespace korvan::testing
