// Helpers for the big-integer tests: owning handles, hex conversions, a pool per test.
#pragma once

#include "KorvanBigInt.h"

#include <memory>
#include <string>

namespace bigint_test {

struct BigIntDeleter {
    void operator()(BigInt *x) const { BN_BigInt_Free(x); }
};
using Big = std::unique_ptr<BigInt, BigIntDeleter>;

struct PoolDeleter {
    void operator()(BigIntPool *p) const { BN_Pool_Free(p); }
};
using Pool = std::unique_ptr<BigIntPool, PoolDeleter>;

inline Big make(int words = 0) {
    return Big(BN_BigInt_New(words));
}

inline Big from_hex(const std::string &text) {
    Big x = make();
    BN_BigInt_FromHex(x.get(), text.c_str());
    return x;
}

// Signed lower-case hexadecimal without leading zeros ("0", "-1f").
inline std::string to_hex(const BigInt *x) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = x->used - 1; i >= 0; --i)
        for (int shift = 28; shift >= 0; shift -= 4) out += digits[(x->words[i] >> shift) & 15];
    std::size_t first = out.find_first_not_of('0');
    out = first == std::string::npos ? "0" : out.substr(first);
    return (x->negative ? "-" : "") + out;
}

// The record invariants every operation keeps.
inline bool normal(const BigInt *x) {
    if (x->used < 1 || x->used > x->allocated) return false;
    if (x->used > 1 && x->words[x->used - 1] == 0) return false;
    if (x->used == 1 && x->words[0] == 0 && x->negative) return false;
    return true;
}

inline std::string to_hex_bytes(const unsigned char *data, int len) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < len; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

}  // namespace bigint_test
