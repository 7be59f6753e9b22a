#include "hex_settings_fixture.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#endif

namespace korvan::spindra::testing {
namespace {

#ifdef _WIN32
void InstallShippedSettings() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Brennic\\Pelorin", 0, nullptr, 0,
                              KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(key, "HexFormKeyText", 0, REG_SZ, reinterpret_cast<const BYTE *>(kShippedKeyText.c_str()),
                             DWORD(kShippedKeyText.size() + 1)),
              ERROR_SUCCESS);
    EXPECT_EQ(
        RegSetValueExA(key, "HexFormPassphrase", 0, REG_BINARY,
                       reinterpret_cast<const BYTE *>(kShippedPassphrase.data()), DWORD(kShippedPassphrase.size())),
        ERROR_SUCCESS);
    RegCloseKey(key);
}
#else
std::string SettingPath(const char *name) {
    return "/tmp/spindra-" + std::string(name) + "-" + std::to_string(getpid());
}

void WriteSetting(const char *variable, const char *name, const std::string &bytes) {
    const std::string path = SettingPath(name);
    std::FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    setenv(variable, path.c_str(), 1);
}

void InstallShippedSettings() {
    WriteSetting("SPINDRA_HEX_KEY_TEXT_FILE", "key-text", kShippedKeyText);
    WriteSetting("SPINDRA_HEX_PASSPHRASE_FILE", "passphrase", kShippedPassphrase);
}
#endif

class HexSettingsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { InstallShippedSettings(); }
#ifndef _WIN32
    void TearDown() override {
        std::remove(SettingPath("key-text").c_str());
        std::remove(SettingPath("passphrase").c_str());
    }
#endif
};

const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new HexSettingsEnvironment);

}  // namespace

#ifndef _WIN32
void SetKeyTextSetting(const std::string &text) {
    if (text.empty()) {
        unsetenv("SPINDRA_HEX_KEY_TEXT_FILE");
        return;
    }
    WriteSetting("SPINDRA_HEX_KEY_TEXT_FILE", "key-text", text);
}
#endif

}  // namespace korvan::spindra::testing
