// The block buffering and length padding shared by the Merkle-Damgard hashes.
#pragma once

#include "bytes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <cstring>

namespace korvan::crypto {

// Appends len bytes behind `buffered` bytes already in the block buffer; whole blocks
// are compressed straight from the caller's data. compress(blocks, count).
template <size_t B, class Compress>
inline void AbsorbBlocks(uint8_t (&buffer)[B], size_t buffered, const uint8_t *data, size_t len, Compress &&compress) {
    if (len == 0) return;
    if (buffered + len < B) {
        std::memcpy(buffer + buffered, data, len);
        return;
    }
    if (buffered) {
        size_t fill = B - buffered;
        std::memcpy(buffer + buffered, data, fill);
        compress(buffer, 1);
        data += fill;
        len -= fill;
    }
    size_t blocks = len / B;
    if (blocks) compress(data, blocks);
    std::memcpy(buffer, data + blocks * B, len - blocks * B);
}

// 0x80, zeros up to B - lengthBytes modulo B, then the length field the caller fills
// in at the end; returns the number of padding bytes to feed.
template <size_t B, size_t LengthBytes>
inline size_t BuildPadding(uint8_t (&pad)[2 * B], size_t buffered) {
    size_t zeros = (buffered < B - LengthBytes ? B - LengthBytes : 2 * B - LengthBytes) - buffered;
    std::memset(pad, 0, sizeof pad);
    pad[0] = 0x80;
    return zeros + LengthBytes;
}

// Bit counter of two words: adds 8 * len, carrying into the high word.
inline void AddBits(uint32_t (&bits)[2], size_t len) {
    uint64_t total = (uint64_t(bits[1]) << 32 | bits[0]) + uint64_t(len) * 8;
    bits[0] = uint32_t(total);
    bits[1] = uint32_t(total >> 32);
}

// The members with a two-word bit count (MD5, SHA-1, HAS-160, RIPEMD-160): update, and a
// final that appends padding and the length and writes the chaining value, in the
// member's byte order.
template <class State, bool kBigEndian, void (*Compress)(uint32_t *, const uint8_t *, size_t)>
struct BitCountedHash {
    static void Update(State &s, const uint8_t *data, size_t len) {
        size_t buffered = (s.bits[0] >> 3) & 63;
        AddBits(s.bits, len);
        AbsorbBlocks(s.buffer, buffered, data, len, [&](const uint8_t *blocks, size_t n) { Compress(s.h, blocks, n); });
    }

    static void Final(State &s, uint8_t *out) {
        uint8_t pad[128];
        size_t padLen = BuildPadding<64, 8>(pad, (s.bits[0] >> 3) & 63);
        if (kBigEndian) {
            StoreBe32(pad + padLen - 8, s.bits[1]);
            StoreBe32(pad + padLen - 4, s.bits[0]);
        } else {
            StoreLe32(pad + padLen - 8, s.bits[0]);
            StoreLe32(pad + padLen - 4, s.bits[1]);
        }
        Update(s, pad, padLen);
        for (size_t i = 0; i < std::size(s.h); ++i) {
            if (kBigEndian)
                StoreBe32(out + 4 * i, s.h[i]);
            else
                StoreLe32(out + 4 * i, s.h[i]);
        }
        SecureZero(&s, sizeof s);
    }
};

// The initial value SHA-1 defines, which HAS-160 and RIPEMD-160 share (MD5 its first four words).
inline constexpr uint32_t kSha1InitialValue[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};

template <class State>
void InitChaining(State &s) {
    s = {};
    std::copy_n(kSha1InitialValue, std::size(s.h), s.h);
}

}  // namespace korvan::crypto
