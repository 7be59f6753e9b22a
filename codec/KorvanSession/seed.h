// The SEED block cipher (128-bit block, 128-bit key, 16 rounds), with keys
// and blocks read and written as big-endian 32-bit words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace korvan::seed {

inline constexpr std::size_t kBlockSize = 16;
inline constexpr std::size_t kKeySize = 16;

using Block = std::array<std::uint8_t, kBlockSize>;
using Key = std::array<std::uint8_t, kKeySize>;

// Overwrites memory in a way the optimiser keeps.
void Wipe(void *memory, std::size_t size);

// The 16 round-key pairs of one key; wiped when it goes out of scope.
class RoundKeys {
public:
    explicit RoundKeys(std::span<const std::uint8_t, kKeySize> key);
    ~RoundKeys();
    RoundKeys(const RoundKeys &) = delete;
    RoundKeys &operator=(const RoundKeys &) = delete;

    void Encrypt(const std::uint8_t *in, std::uint8_t *out) const;
    // The same rounds with the key pairs taken in reverse order.
    void Decrypt(const std::uint8_t *in, std::uint8_t *out) const;

private:
    std::array<std::uint32_t, 32> words_{};
};

}  // namespace korvan::seed
