#include "critical_id.h"

#include <algorithm>

#include "KorvanSession.h"
#include "http_text.h"
#include "routing_text.h"

namespace {

constexpr std::size_t kBlockSize = 16;
constexpr std::size_t kMaxHexLength = 128;  // four blocks, the library's work area
constexpr std::size_t kMaxCountDigits = 55;

bool IsUpperHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

std::optional<int32_t> DecryptCriticalCount(std::string_view headerValue) {
    std::string_view hex = TrimBlanks(headerValue);
    // Whole blocks of upper-case hex only: anything else would decrypt bytes the
    // sender never encrypted.
    if (hex.empty() || hex.size() > kMaxHexLength || hex.size() % (2 * kBlockSize) != 0 || !IsUpperHex(hex))
        return std::nullopt;
    std::string text(hex);
    unsigned char iv[kBlockSize] = {};
    unsigned char out[kMaxHexLength / 2] = {};
    int length = _SEED_CBC_HEX_DecryptEX(out, text.c_str(), static_cast<int>(text.size()), iv, nullptr);
    if (length <= 0 || static_cast<std::size_t>(length) != text.size() / 2) return std::nullopt;

    const std::size_t size = static_cast<std::size_t>(length);
    const std::size_t padding = out[size - 1];
    if (padding < 1 || padding > kBlockSize || padding > size) return std::nullopt;
    if (!std::all_of(out + size - padding, out + size, [&](unsigned char b) { return b == padding; }))
        return std::nullopt;
    std::string_view digits(reinterpret_cast<const char *>(out), size - padding);
    if (digits.size() > kMaxCountDigits) return std::nullopt;
    // The count is trusted only as a number: text that is no number reads as 0.
    int64_t count = ReadDecimal(digits);
    if (count < 0 || count > INT32_MAX) return std::nullopt;
    return static_cast<int32_t>(count);
}
