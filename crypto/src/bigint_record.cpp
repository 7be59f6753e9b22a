// The BigInt record: allocation, copies, sizes, comparison and bit access.
#include "bigint_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvan::bn {

void wipe(void *p, std::size_t n) {
    if (!p) return;
    std::memset(p, 0, n);
    // The barrier makes the cleared bytes observable, so the store is not dropped as dead.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

uint32_t *alloc_words(int count) {
    return static_cast<uint32_t *>(std::calloc(static_cast<std::size_t>(std::max(count, 1)), sizeof(uint32_t)));
}

void free_words(uint32_t *w, int count) {
    if (!w) return;
    wipe(w, static_cast<std::size_t>(count) * sizeof(uint32_t));
    std::free(w);
}

int grow(BigInt *x, int words) {
    if (words <= x->allocated) return kOk;
    uint32_t *block = alloc_words(words);
    if (!block) return kNoMemory;
    std::memcpy(block, x->words, static_cast<std::size_t>(x->used) * sizeof(uint32_t));
    free_words(x->words, x->allocated);  // the old block may hold key material
    x->words = block;
    x->allocated = words;
    return kOk;
}

void normalize(BigInt *x) {
    while (x->used > 1 && x->words[x->used - 1] == 0) --x->used;
    if (x->used == 1 && x->words[0] == 0) x->negative = 0;
}

void set_zero(BigInt *x) {
    x->words[0] = 0;
    x->used = 1;
    x->negative = 0;
}

int compare_words(const uint32_t *a, int na, const uint32_t *b, int nb) {
    if (na != nb) return na > nb ? 1 : -1;
    for (int i = na - 1; i >= 0; --i)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

BigInt *BN_BigInt_New(int words) {
    words = std::max(words, kMinWords);
    auto *x = static_cast<BigInt *>(std::calloc(1, sizeof(BigInt)));
    if (!x) return nullptr;
    x->words = alloc_words(words);
    if (!x->words) {
        std::free(x);
        return nullptr;
    }
    x->allocated = words;
    x->used = 1;
    return x;
}

int BN_BigInt_Free(BigInt *x) {
    if (!x) return kOk;
    // Wipe the whole block: words above `used` may still hold an earlier, longer value.
    free_words(x->words, x->allocated);
    wipe(x, sizeof *x);
    std::free(x);
    return kOk;
}

int BN_BigInt_Copy(BigInt *r, const BigInt *x) {
    if (!x) return kOk;
    if (!r) return kBadArgument;
    if (r == x) return kOk;
    if (grow(r, x->used)) return kNoMemory;
    std::memcpy(r->words, x->words, static_cast<std::size_t>(x->used) * sizeof(uint32_t));
    if (r->used > x->used)
        std::memset(r->words + x->used, 0, static_cast<std::size_t>(r->used - x->used) * sizeof(uint32_t));
    r->used = x->used;
    r->negative = x->negative;
    return kOk;
}

BigInt *BN_BigInt_Dup(const BigInt *x) {
    if (!x) return nullptr;
    BigInt *r = BN_BigInt_New(x->allocated);
    if (r && BN_BigInt_Copy(r, x)) {
        BN_BigInt_Free(r);
        return nullptr;
    }
    return r;
}

int BN_BigInt_Reserve(BigInt *x, int words) {
    if (!x) return kBadArgument;
    return grow(x, words);
}

int BN_BigInt_SetInt(BigInt *x, int v) {
    if (!valid(x)) return kBadArgument;
    std::memset(x->words, 0, static_cast<std::size_t>(x->allocated) * sizeof(uint32_t));
    x->words[0] = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
    x->used = 1;
    x->negative = v < 0 ? 1 : 0;
    return kOk;
}

int BN_BigInt_SetWord(BigInt *x, uint32_t w) {
    if (!x || !x->words || x->allocated < 1) return kBadArgument;
    x->words[0] = w;
    x->used = 1;
    if (w == 0) x->negative = 0;
    return kOk;
}

int BN_BigInt_BitLength(const BigInt *x) {
    if (!x || is_zero(x)) return 0;
    uint32_t top = x->words[x->used - 1];
    int bits = 0;
    while (top) {
        ++bits;
        top >>= 1;
    }
    return (x->used - 1) * 32 + bits;
}

int BN_BigInt_ByteLength(const BigInt *x) {
    if (!x) return 0;
    return is_zero(x) ? 1 : (BN_BigInt_BitLength(x) + 7) / 8;
}

int BN_BigInt_CompareAbs(const BigInt *x, const BigInt *y) {
    return compare_words(x->words, x->used, y->words, y->used);
}

int BN_BigInt_Compare(const BigInt *x, const BigInt *y) {
    if (x->negative != y->negative) return x->negative ? -1 : 1;
    int c = BN_BigInt_CompareAbs(x, y);
    return x->negative ? -c : c;
}

int BN_BigInt_TestBit(const BigInt *x, int i) {
    if (!x || i < 0 || i / 32 >= x->used) return 0;
    return static_cast<int>((x->words[i / 32] >> (i % 32)) & 1u);
}

int BN_BigInt_SetBit(BigInt *x, int i) {
    if (!valid(x) || i < 0) return kBadArgument;
    int word = i / 32;
    if (word >= x->used) {
        if (grow(x, word + 1)) return kNoMemory;
        std::memset(x->words + x->used, 0, static_cast<std::size_t>(word + 1 - x->used) * sizeof(uint32_t));
        x->used = word + 1;
    }
    x->words[word] |= 1u << (i % 32);
    return kOk;
}

int BN_BigInt_ClearBit(BigInt *x, int i) {
    if (!valid(x) || i < 0 || i / 32 >= x->used) return kBadArgument;
    x->words[i / 32] &= ~(1u << (i % 32));
    normalize(x);
    return kOk;
}

int BN_BigInt_Truncate(BigInt *x, int bits) {
    if (!valid(x) || bits < 0) return kBadArgument;
    int word = bits / 32;
    if (word >= x->used) return kOk;
    if (bits % 32) {
        x->words[word] &= (1u << (bits % 32)) - 1;
        x->used = word + 1;
    } else if (word == 0) {
        x->words[0] = 0;
        x->used = 1;
    } else {
        x->used = word;
    }
    normalize(x);
    return kOk;
}

int BN_BigInt_ToBits(uint8_t *out, const BigInt *x) {
    if (!out || !valid(x)) return 0;
    for (int i = 0; i < x->used * 32; ++i) out[i] = static_cast<uint8_t>((x->words[i / 32] >> (i % 32)) & 1u);
    return BN_BigInt_BitLength(x);
}

int BN_BigInt_IncAbs(BigInt *x) {
    if (!valid(x)) return kBadArgument;
    for (int i = 0; i < x->used; ++i)
        if (++x->words[i] != 0) return kOk;
    if (grow(x, x->used + 1)) return kNoMemory;
    x->words[x->used++] = 1;
    return kOk;
}

int BN_BigInt_DecAbs(BigInt *x) {
    if (!valid(x) || is_zero(x)) return kBadArgument;
    for (int i = 0; i < x->used; ++i)
        if (x->words[i]-- != 0) break;
    normalize(x);
    return kOk;
}

}  // extern "C"
