// Host builds (tests and benchmarks) have no registry: the setting is a file
// of 16 bytes named by the environment variable KORVANSESSION_KEY_FILE.
#include "session_key.h"

#include <cstdio>
#include <cstdlib>

namespace korvan::session {

std::optional<seed::Key> LoadDefaultKey() {
    const char *path = std::getenv("KORVANSESSION_KEY_FILE");
    if (path == nullptr || *path == '\0') return std::nullopt;
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return std::nullopt;
    std::uint8_t bytes[seed::kKeySize + 1] = {};
    const std::size_t size = std::fread(bytes, 1, sizeof bytes, file);
    std::fclose(file);
    auto result = ParseKeySetting(std::span<const std::uint8_t>(bytes, size));
    seed::Wipe(bytes, sizeof bytes);
    return result;
}

}  // namespace korvan::session
