// BigIntPool: parks up to 64 released temporaries and hands the most recent back first.
#include "bigint_internal.h"

#include <cstdlib>
#include <cstring>

struct BigIntPool {
    static constexpr int kSlots = 64;
    BigInt *parked[kSlots];
    int count;
};

using namespace korvan::bn;

extern "C" {

BigIntPool *BN_Pool_New(void) {
    return static_cast<BigIntPool *>(std::calloc(1, sizeof(BigIntPool)));
}

BigInt *BN_Pool_Get(BigIntPool *pool, int words) {
    if (!pool) return nullptr;
    if (pool->count == 0) return BN_BigInt_New(words);
    BigInt *x = pool->parked[--pool->count];
    if (grow(x, words)) {
        ++pool->count;
        return nullptr;
    }
    return x;
}

int BN_Pool_Put(BigIntPool *pool, BigInt *x) {
    if (!pool || !x) return kOk;
    if (pool->count == BigIntPool::kSlots) return BN_BigInt_Free(x);
    // Temporaries held intermediate secrets: clear every word before parking.
    wipe(x->words, static_cast<std::size_t>(x->allocated) * sizeof(uint32_t));
    x->used = 1;
    x->negative = 0;
    pool->parked[pool->count++] = x;
    return kOk;
}

int BN_Pool_Free(BigIntPool *pool) {
    if (!pool) return kOk;
    for (int i = 0; i < pool->count; ++i) BN_BigInt_Free(pool->parked[i]);
    wipe(pool, sizeof *pool);
    std::free(pool);
    return kOk;
}

}  // extern "C"
