// Windows builds: two values under HKLM\Software\Brennic\Pelorin, the key text as
// REG_SZ and the passphrase as REG_BINARY.
#include "hex_form_settings.h"
#include "hex_form_settings_registry.h"

#include <memory>

namespace korvan::spindra {
namespace {

struct KeyCloser {
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using OpenKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The value's bytes into buffer when it has the type and fits; their count, or nothing.
std::optional<size_t> ReadValue(HKEY key, const char *name, DWORD wantedType, uint8_t *buffer, DWORD size) {
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS || type != wantedType)
        return std::nullopt;
    return size_t(size);
}

}  // namespace

std::optional<HexFormSettings> ReadHexFormSettings(HKEY root, const char *subkey) {
    HKEY raw = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &raw) != ERROR_SUCCESS) return std::nullopt;
    const OpenKey key(raw);
    // One byte of room beyond the longest accepted value tells a longer one from it.
    HexFormSettings read;
    uint8_t text[kKeyTextChars + 2] = {};
    const auto textBytes = ReadValue(key.get(), kHexFormKeyTextValue, REG_SZ, text, sizeof text);
    uint8_t passphrase[kMaxPassphraseBytes + 1] = {};
    const auto passphraseBytes =
        ReadValue(key.get(), kHexFormPassphraseValue, REG_BINARY, passphrase, sizeof passphrase);
    std::optional<HexFormSettings> result;
    if (textBytes && passphraseBytes) {
        // A REG_SZ value counts its terminating zero.
        const size_t chars = *textBytes > 0 && text[*textBytes - 1] == 0 ? *textBytes - 1 : *textBytes;
        result = MakeHexFormSettings(std::string_view(reinterpret_cast<const char *>(text), chars),
                                     std::span<const uint8_t>(passphrase, *passphraseBytes));
    }
    Wipe(text, sizeof text);
    Wipe(passphrase, sizeof passphrase);
    return result;
}

std::optional<HexFormSettings> LoadHexFormSettings() {
    return ReadHexFormSettings(HKEY_LOCAL_MACHINE, kHexFormSettingsKey);
}

}  // namespace korvan::spindra
