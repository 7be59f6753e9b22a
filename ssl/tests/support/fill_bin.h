// Test services fill the library's BIN records with KorvanIO memory, as a caller must.
#pragma once

#include <cstring>
#include <vector>

#include "KorvanIO.h"

namespace ssltest {

inline bool fill_bin(BIN *bin, const uint8_t *bytes, size_t length) {
    KVL_free(bin->data);
    bin->data = static_cast<unsigned char *>(KVL_calloc(static_cast<int>(length), 1));
    bin->len = bin->data ? static_cast<int>(length) : 0;
    if (bin->data && length) std::memcpy(bin->data, bytes, length);
    return bin->data != nullptr;
}

inline bool fill_bin(BIN *bin, const std::vector<uint8_t> &bytes) {
    return fill_bin(bin, bytes.data(), bytes.size());
}

}  // namespace ssltest
