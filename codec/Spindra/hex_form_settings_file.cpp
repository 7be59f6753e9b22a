// Host builds (tests and benchmarks) have no registry: each setting is a file of its
// bytes, named by the environment variables SPINDRA_HEX_KEY_TEXT_FILE and
// SPINDRA_HEX_PASSPHRASE_FILE.
#include "hex_form_settings.h"

#include <cstdio>
#include <cstdlib>

namespace korvan::spindra {
namespace {

// The file's bytes, up to size; nothing when the variable or the file is missing.
std::optional<size_t> ReadSettingFile(const char *variable, uint8_t *buffer, size_t size) {
    const char *path = std::getenv(variable);
    if (path == nullptr || *path == '\0') return std::nullopt;
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    const size_t read = std::fread(buffer, 1, size, file);
    std::fclose(file);
    return read;
}

}  // namespace

std::optional<HexFormSettings> LoadHexFormSettings() {
    uint8_t text[kKeyTextChars + 1] = {}, passphrase[kMaxPassphraseBytes + 1] = {};
    const auto textBytes = ReadSettingFile("SPINDRA_HEX_KEY_TEXT_FILE", text, sizeof text);
    const auto passphraseBytes = ReadSettingFile("SPINDRA_HEX_PASSPHRASE_FILE", passphrase, sizeof passphrase);
    std::optional<HexFormSettings> result;
    if (textBytes && passphraseBytes)
        result = MakeHexFormSettings(std::string_view(reinterpret_cast<const char *>(text), *textBytes),
                                     std::span<const uint8_t>(passphrase, *passphraseBytes));
    Wipe(text, sizeof text);
    Wipe(passphrase, sizeof passphrase);
    return result;
}

}  // namespace korvan::spindra
