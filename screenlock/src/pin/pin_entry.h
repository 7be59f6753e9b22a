// What the PIN dialog makes of an entry, and the PIN as it travels to the card.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "wipe.h"

namespace dornell::pin {

inline constexpr std::size_t kMaxPinLength = 8;

enum class PinEntry { Empty, TooLong, Accepted };

constexpr PinEntry CheckPinEntry(std::string_view typed) {
    if (typed.empty()) return PinEntry::Empty;
    return typed.size() > kMaxPinLength ? PinEntry::TooLong : PinEntry::Accepted;
}

// An accepted PIN, wiped when it goes out of scope.
class PinText {
public:
    PinText() = default;
    PinText(const PinText &) = delete;
    PinText &operator=(const PinText &) = delete;
    ~PinText() { Clear(); }

    void Assign(std::string_view pin) {
        Clear();
        length_ = std::min(pin.size(), kMaxPinLength);
        std::copy_n(pin.begin(), length_, chars_.begin());
    }
    void Clear() {
        Wipe(chars_.data(), chars_.size());
        length_ = 0;
    }
    std::string_view View() const { return {chars_.data(), length_}; }

private:
    std::array<char, kMaxPinLength> chars_{};
    std::size_t length_ = 0;
};

}  // namespace dornell::pin
