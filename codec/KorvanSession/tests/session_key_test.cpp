// Where the default key comes from, and what makes a setting unusable.
#include "session_key.h"
#include "test_key_setting.h"

#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include "KorvanSession.h"
#include "session_key_registry.h"
#endif

namespace {

using korvan::testing::kShippedKey;

std::string AsText(const korvan::seed::Key &key) {
    return std::string(key.begin(), key.end());
}

TEST(SessionKey, InstalledSettingGivesTheShippedKey) {
    const auto key = korvan::session::LoadDefaultKey();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(AsText(*key), kShippedKey);
}

TEST(SessionKey, OnlySixteenBytesMakeAKey) {
    const std::uint8_t bytes[17] = {};
    for (std::size_t size : {0u, 1u, 15u, 17u})
        EXPECT_FALSE(korvan::session::ParseKeySetting(std::span(bytes, size)).has_value()) << size;
    EXPECT_TRUE(korvan::session::ParseKeySetting(std::span(bytes, 16)).has_value());
}

#ifdef _WIN32
// A scratch key under HKEY_CURRENT_USER, so the shared machine setting stays as installed.
class RegistrySetting : public ::testing::Test {
protected:
    const std::string subkey = "Software\\Brennic\\KorvanSessionTest" + std::to_string(GetCurrentProcessId());
    void SetUp() override { RegDeleteKeyA(HKEY_CURRENT_USER, subkey.c_str()); }
    void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, subkey.c_str()); }

    void Write(DWORD type, const void *data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, subkey.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, KORVANSESSION_KEY_VALUE, 0, type, static_cast<const BYTE *>(data), size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    std::optional<korvan::seed::Key> Read() {
        return korvan::session::ReadKeySetting(HKEY_CURRENT_USER, subkey.c_str(), KORVANSESSION_KEY_VALUE);
    }
};

TEST_F(RegistrySetting, MissingKeyOrValueGivesNoKey) {
    EXPECT_FALSE(Read().has_value());
    Write(REG_BINARY, kShippedKey.data(), 16);
    EXPECT_TRUE(Read().has_value());
    EXPECT_FALSE(korvan::session::ReadKeySetting(HKEY_CURRENT_USER, subkey.c_str(), "Other").has_value());
}

TEST_F(RegistrySetting, MalformedValuesGiveNoKey) {
    const std::string longer = std::string(kShippedKey) + "!";
    struct Case {
        const char *what;
        DWORD type;
        const void *data;
        DWORD size;
    } cases[] = {
        {"15 bytes", REG_BINARY, kShippedKey.data(), 15},
        {"17 bytes", REG_BINARY, longer.data(), 17},
        {"empty", REG_BINARY, "", 0},
        {"text", REG_SZ, longer.data(), 17},
        {"number", REG_DWORD, kShippedKey.data(), 4},
    };
    for (const auto &c : cases) {
        Write(c.type, c.data, c.size);
        EXPECT_FALSE(Read().has_value()) << c.what;
    }
}

TEST_F(RegistrySetting, SixteenBinaryBytesAreTheKey) {
    Write(REG_BINARY, kShippedKey.data(), 16);
    const auto key = Read();
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(AsText(*key), kShippedKey);
}
#endif

}  // namespace
