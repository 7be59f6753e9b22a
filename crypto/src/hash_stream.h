// The block buffering and length padding shared by the Merkle-Damgard hashes.
#pragma once

#include "bytes.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvan::crypto {

// Appends len bytes behind `buffered` bytes already in the block buffer; whole blocks
// are compressed straight from the caller's data. compress(blocks, count).
template <size_t B, class Compress>
inline void AbsorbBlocks(uint8_t (&buffer)[B], size_t buffered, const uint8_t *data, size_t len,
                         Compress &&compress) {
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

}  // namespace korvan::crypto
