// Byte helpers shared by the library: big-endian fields, wiping, KorvanIO buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "KorvanSSL.h"

namespace kssl {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline void put16(Bytes &out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
inline void put24(Bytes &out, size_t value) {
    out.push_back(static_cast<uint8_t>(value >> 16));
    put16(out, value & 0xffff);
}
inline void append(Bytes &out, ByteView bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline size_t get16(const uint8_t *p) {
    return size_t{p[0]} << 8 | p[1];
}
inline size_t get24(const uint8_t *p) {
    return size_t{p[0]} << 16 | get16(p + 1);
}

// Overwrites secrets before their memory is given back; the volatile store keeps the
// compiler from dropping it.
inline void wipe(void *data, size_t size) {
    volatile uint8_t *p = static_cast<volatile uint8_t *>(data);
    while (size--) *p++ = 0;
}
inline void wipe(Bytes &bytes) {
    wipe(bytes.data(), bytes.size());
    bytes.clear();
}

// Constant-time equality for MACs and Finished hashes.
inline bool same_bytes(ByteView a, ByteView b) {
    if (a.size() != b.size()) return false;
    uint8_t diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= a[i] ^ b[i];
    return diff == 0;
}

inline ByteView view(const BIN *bin) {
    if (!bin || !bin->data || bin->len <= 0) return {};
    return {bin->data, static_cast<size_t>(bin->len)};
}

// New KorvanIO BIN holding a copy of the bytes; nullptr when memory runs out.
BIN *make_bin(ByteView bytes);
// Replaces the content of an existing BIN; false when memory runs out.
bool assign_bin(BIN *bin, ByteView bytes);
// Releases a BIN whose bytes may be secret, wiping them first.
void free_secret_bin(BIN *bin);

// Appends a node holding a copy of the bytes to the list (creating it when empty).
bool blist_append(BLIST *&list, ByteView bytes);
size_t blist_count(const BLIST *list);

}  // namespace kssl
