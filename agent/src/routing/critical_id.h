// The critical count that a request presents in its KORVANCRITICAL_ID header:
// upper-case hex of the count's digits, SEED-CBC encrypted under the session
// library's shared key with a zero initialisation vector.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// The count (0 for a decrypted text that is no number), or nullopt when the value
// is not a well-formed encryption (bad hex, wrong length, no key, padding not 1 to
// 16 equal bytes) or names a count outside 0 to 2147483647.
std::optional<int32_t> DecryptCriticalCount(std::string_view headerValue);
