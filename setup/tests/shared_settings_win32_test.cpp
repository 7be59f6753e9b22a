// The shared settings the installer writes, read back by the libraries' own readers:
// the values must be the ones KorvanSession and Spindra accept.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

#include <KorvanSession.h>

#include "hex_form_settings_registry.h"
#include "session_key_registry.h"
#include "shared_settings.h"

namespace {

constexpr char kTestKey[] = "Software\\KorvanTests\\SetupSharedSettings";

class SharedSettings : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteKeyA(HKEY_CURRENT_USER, kTestKey); }
};

TEST_F(SharedSettings, TheLibrariesAcceptTheInstalledValues) {
    ASSERT_TRUE(WriteSharedSettings(HKEY_CURRENT_USER, kTestKey));

    const std::optional<korvan::seed::Key> key =
        korvan::session::ReadKeySetting(HKEY_CURRENT_USER, kTestKey, KORVANSESSION_KEY_VALUE);
    ASSERT_TRUE(key);
    EXPECT_EQ(std::memcmp(key->data(), kDefaultSessionKey.data(), 16), 0);

    const std::optional<korvan::spindra::HexFormSettings> hex =
        korvan::spindra::ReadHexFormSettings(HKEY_CURRENT_USER, kTestKey);
    ASSERT_TRUE(hex);
    EXPECT_STREQ(hex->keyText, "$Qmtv@Pardolesk$");
    ASSERT_EQ(hex->passphraseBytes, 12u);
    EXPECT_EQ(std::memcmp(hex->passphrase, kDefaultHexFormPassphrase.data(), 12), 0);
}

}  // namespace
