// Random integers from the library's generator, including unbiased draws below a bound.
#include "bigint_internal.h"

#include <vector>

namespace korvan::bn {

void random_bytes(uint8_t *out, int len) {
    BN_GetRandom(out, len);
}

int random_below(BigInt *r, const BigInt *n, BigIntPool *pool) {
    if (!valid(r) || !valid(n) || n->negative || (n->used == 1 && n->words[0] < 2)) return kBadArgument;
    // 64 bits more than n has: the reduction modulo n - 1 is then off uniform by at most 2^-64.
    const int bytes = BN_BigInt_ByteLength(n) + 8;
    std::vector<uint8_t> buffer(static_cast<std::size_t>(bytes));
    random_bytes(buffer.data(), bytes);
    Temp wide(pool, bytes / 4 + 1), nMinus1(pool, n->used);
    int status = (wide && nMinus1) ? kOk : kNoMemory;
    if (!status) status = BN_BigInt_FromOctets(wide, buffer.data(), bytes);
    wipe(buffer.data(), buffer.size());
    if (!status) status = BN_BigInt_SubWord(nMinus1, n, 1);
    if (!status) status = reduce(r, wide, nMinus1);
    if (!status) status = BN_BigInt_AddWord(r, r, 1);
    return status;
}

}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_BigInt_Random(BigInt *r, int bytes) {
    if (!valid(r) || bytes < 0) return kBadArgument;
    if (bytes == 0) {
        set_zero(r);
        return kOk;
    }
    const int words = (bytes + 3) / 4;
    if (grow(r, words)) return kNoMemory;
    random_bytes(reinterpret_cast<uint8_t *>(r->words), words * 4);
    const int topBits = 8 * (bytes % 4 ? bytes % 4 : 4);
    uint32_t &top = r->words[words - 1];
    if (topBits < 32) top &= (1u << topBits) - 1;
    top |= 1u << (topBits - 1);
    r->used = words;
    r->negative = 0;
    return kOk;
}

}  // extern "C"
