// The certificate core hands out views into its input: every one must lie inside it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace certfuzz {

inline void check_inside(std::span<const uint8_t> view, std::span<const uint8_t> input) {
    if (view.empty()) return;
    std::less_equal<const uint8_t *> le;
    if (!le(input.data(), view.data()) || !le(view.data() + view.size(), input.data() + input.size())) __builtin_trap();
}

}  // namespace certfuzz
