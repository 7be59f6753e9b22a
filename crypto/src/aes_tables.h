// The AES S-box (FIPS 197), computed at compile time; ARIA shares it as its first S-box.
#pragma once

#include <array>
#include <cstdint>

namespace korvan::crypto {

constexpr uint8_t GfMultiply(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1) r ^= a;
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
        b >>= 1;
    }
    return r;
}

// Multiplicative inverse x^254, then the affine map of the standard.
constexpr std::array<uint8_t, 256> MakeAesSbox() {
    std::array<uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        uint8_t inv = 1, base = uint8_t(x);
        for (int e = 254; e; e >>= 1) {
            if (e & 1) inv = GfMultiply(inv, base);
            base = GfMultiply(base, base);
        }
        if (x == 0) inv = 0;
        uint8_t b = inv, out = 0x63;
        for (int r = 0; r < 5; ++r) out ^= uint8_t((b << r) | (b >> ((8 - r) & 7)));
        s[x] = out;
    }
    return s;
}

constexpr std::array<uint8_t, 256> Invert(const std::array<uint8_t, 256> &s) {
    std::array<uint8_t, 256> inv{};
    for (int x = 0; x < 256; ++x) inv[s[x]] = uint8_t(x);
    return inv;
}

inline constexpr std::array<uint8_t, 256> kAesSbox = MakeAesSbox();
inline constexpr std::array<uint8_t, 256> kAesInverseSbox = Invert(kAesSbox);

}  // namespace korvan::crypto
