#include "session_key.h"

#include <algorithm>

namespace korvan::session {

std::optional<seed::Key> ParseKeySetting(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != seed::kKeySize) return std::nullopt;
    seed::Key key;
    std::copy(bytes.begin(), bytes.end(), key.begin());
    return key;
}

}  // namespace korvan::session
