// What makes a well-formed hex-form setting, and (Windows) reading it from the registry.
#include "hex_form_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include "hex_form_settings_registry.h"
#endif

namespace {

using korvan::spindra::MakeHexFormSettings;

std::span<const uint8_t> Span(const std::string &s) {
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(s.data()), s.size());
}

TEST(HexFormSettings, KeyTextOfSixteenCharactersAndAPassphraseTakenAsBytes) {
    const std::string passphrase = "\xB9\xD9\xB6\xF7\xB0\xB3\xBA\xF1\xB3\xEB\xC0\xBB";
    const auto settings = MakeHexFormSettings("$Qmtv@Pardolesk$", Span(passphrase));
    ASSERT_TRUE(settings);
    EXPECT_STREQ(settings->keyText, "$Qmtv@Pardolesk$");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(settings->passphrase), settings->passphraseBytes), passphrase);
    EXPECT_FALSE(MakeHexFormSettings("fifteen chars!!", Span(passphrase)));
    EXPECT_FALSE(MakeHexFormSettings(std::string(17, 'k'), Span(passphrase)));
    EXPECT_FALSE(MakeHexFormSettings(std::string("sixteen\0chars!!!", 16), Span(passphrase)));
    EXPECT_FALSE(MakeHexFormSettings("$Qmtv@Pardolesk$", Span("")));
    EXPECT_FALSE(MakeHexFormSettings("$Qmtv@Pardolesk$", Span(std::string(257, 'p'))));
    EXPECT_TRUE(MakeHexFormSettings("$Qmtv@Pardolesk$", Span(std::string(256, 'p'))));
}

#ifdef _WIN32
// A key of the test's own under HKEY_CURRENT_USER, so the shipped values stay as they are.
class TestKey {
public:
    TestKey() { RegCreateKeyExA(HKEY_CURRENT_USER, kPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr); }
    ~TestKey() {
        RegCloseKey(key_);
        RegDeleteKeyA(HKEY_CURRENT_USER, kPath);
    }
    void Set(const char *name, DWORD type, const std::string &bytes) {
        RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE *>(bytes.data()), DWORD(bytes.size()));
    }
    static constexpr const char *kPath = "Software\\Brennic\\SpindraSettingsTest";

private:
    HKEY key_ = nullptr;
};

TEST(HexFormSettings, RegistryValuesOfTheRightTypesOnly) {
    using korvan::spindra::ReadHexFormSettings;
    EXPECT_FALSE(ReadHexFormSettings(HKEY_CURRENT_USER, "Software\\Brennic\\NoSuchKey"));
    TestKey key;
    EXPECT_FALSE(ReadHexFormSettings(HKEY_CURRENT_USER, TestKey::kPath));
    key.Set("HexFormKeyText", REG_SZ, std::string("$Qmtv@Pardolesk$") + '\0');
    EXPECT_FALSE(ReadHexFormSettings(HKEY_CURRENT_USER, TestKey::kPath)) << "no passphrase yet";
    key.Set("HexFormPassphrase", REG_BINARY, "\xB9\xD9\xB6\xF7");
    const auto settings = ReadHexFormSettings(HKEY_CURRENT_USER, TestKey::kPath);
    ASSERT_TRUE(settings);
    EXPECT_STREQ(settings->keyText, "$Qmtv@Pardolesk$");
    EXPECT_EQ(settings->passphraseBytes, 4u);
    key.Set("HexFormPassphrase", REG_SZ, std::string("text") + '\0');
    EXPECT_FALSE(ReadHexFormSettings(HKEY_CURRENT_USER, TestKey::kPath)) << "a passphrase is binary";
    key.Set("HexFormPassphrase", REG_BINARY, "\xB9\xD9");
    key.Set("HexFormKeyText", REG_SZ, std::string("$Qmtv@Pardolesk$!") + '\0');
    EXPECT_FALSE(ReadHexFormSettings(HKEY_CURRENT_USER, TestKey::kPath)) << "seventeen characters";
}
#endif

}  // namespace
