// The FIPS 186-2 pseudo-random generator with the SHA-1 G function.
#include "bigint_internal.h"
#include "hash_members.h"

#include <cstring>

namespace korvan::bn {
namespace {

constexpr int kGType = 1;
constexpr int kDigest = 20;
constexpr int kBlockBytes = 64;
constexpr int kMinKeyBytes = 20;
constexpr int kMaxKeyBytes = 64;
constexpr int kMinQWords = 5;
constexpr int kMaxQWords = 16;
// Mode 2 draws this many bits beyond q's length, so the reduction is unbiased to 2^-64.
constexpr int kSurplusBits = 64;
constexpr int kMaxBlocks = (kMaxQWords * 32 + kSurplusBits + 159) / 160;

// dst = (a + b + carryIn) mod 2^(8*len), big-endian byte strings of len bytes.
void add_be(uint8_t *dst, const uint8_t *a, const uint8_t *b, int len, unsigned carry) {
    for (int i = len - 1; i >= 0; --i) {
        carry += static_cast<unsigned>(a[i]) + b[i];
        dst[i] = static_cast<uint8_t>(carry);
        carry >>= 8;
    }
}

}  // namespace
}  // namespace korvan::bn

using namespace korvan::bn;

extern "C" {

int BN_FIPS186_G(uint8_t *out, int *outLen, const uint8_t *in, int inLen, int gType) {
    if (gType != kGType || !out || !outLen || (!in && inLen) || inLen < 0 || inLen > kBlockBytes) return kBadArgument;
    // One compression of in, zero-filled to a block, from SHA-1's initial value: no padding.
    uint8_t block[kBlockBytes] = {};
    if (inLen) std::memcpy(block, in, static_cast<std::size_t>(inLen));
    uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    korvan::crypto::Sha1Compress(h, block, 1);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = static_cast<uint8_t>(h[i] >> (24 - 8 * j));
    *outLen = kDigest;
    wipe(block, sizeof block);
    wipe(h, sizeof h);
    return kOk;
}

int BN_FIPS186_SetSeed(Fips186State *state, const uint8_t *xseed, int len) {
    if (!state) return kBadArgument;
    std::memset(state->xseed, 0, sizeof state->xseed);
    state->xseedLen = 0;
    if (xseed && len > 0) {
        const int b = state->b >= kMinKeyBytes && state->b <= kMaxKeyBytes ? state->b : kMaxKeyBytes;
        const int n = len < b ? len : b;
        std::memcpy(state->xseed, xseed, static_cast<std::size_t>(n));
        state->xseedLen = n;
    }
    return kOk;
}

int BN_FIPS186_Init(Fips186State *state, int mode, int gType, const BigInt *q, const uint8_t *xkey, int b,
                    const uint8_t *xseed, int xseedLen) {
    if (!state) return kBadArgument;
    wipe(state, sizeof *state);
    state->mode = mode;
    state->gType = gType;
    if (!valid(q) || !xkey) return kBadArgument;
    if (q->used < kMinQWords || q->used > kMaxQWords || q->negative) return kBadArgument;
    state->pool = BN_Pool_New();
    if (!state->pool) return kNoMemory;
    state->q = BN_Pool_Get(state->pool, q->used);
    if (!state->q || BN_BigInt_Copy(state->q, q)) return kNoMemory;
    if (b < kMinKeyBytes || b > kMaxKeyBytes) return kBadArgument;
    state->b = b;
    std::memcpy(state->xkey, xkey, static_cast<std::size_t>(b));
    return BN_FIPS186_SetSeed(state, xseed, xseedLen);
}

int BN_FIPS186_Generate(Fips186State *state, BigInt *out) {
    if (!state || !valid(out) || !state->pool || !valid(state->q)) return kBadArgument;
    const int b = state->b;
    if (b < kMinKeyBytes || b > kMaxKeyBytes) return kBadArgument;
    const int blocks = state->mode == 1   ? 1
                       : state->mode == 2 ? (BN_BigInt_BitLength(state->q) + kSurplusBits + 159) / 160
                                          : 1;
    uint8_t W[kMaxBlocks * kDigest];
    uint8_t xval[kMaxKeyBytes], wWide[kMaxKeyBytes];
    int status = kOk;
    for (int i = 0; i < blocks && !status; ++i) {
        if (i == 0 && state->xseedLen > 0)
            add_be(xval, state->xkey, state->xseed, b, 0);
        else
            std::memcpy(xval, state->xkey, static_cast<std::size_t>(b));
        uint8_t w[kDigest];
        int wLen = 0;
        if ((status = BN_FIPS186_G(w, &wLen, xval, b, state->gType))) break;
        if (state->mode == 1) {  // w mod q, back into 20 bytes
            Temp t(state->pool, state->q->used + 1), r(state->pool, state->q->used);
            if (!t || !r) {
                status = kNoMemory;
                break;
            }
            status = BN_BigInt_FromOctets(t, w, kDigest) | reduce(r, t, state->q) | BN_BigInt_ToOctets(w, r, kDigest);
            if (status) break;
        }
        std::memset(wWide, 0, static_cast<std::size_t>(b));
        std::memcpy(wWide + b - kDigest, w, kDigest);
        add_be(state->xkey, state->xkey, wWide, b, 1);  // XKEY = 1 + XKEY + w
        std::memcpy(W + i * kDigest, w, kDigest);
        wipe(w, sizeof w);
    }
    if (!status && state->mode == 1) {
        status = BN_BigInt_FromOctets(out, W, kDigest);
    } else if (!status && state->mode == 2) {  // x = W mod (q - 1), 0 taken as q - 1
        Temp wide(state->pool, blocks * kDigest / 4 + 1), qMinus1(state->pool, state->q->used),
            x(state->pool, state->q->used);
        if (!wide || !qMinus1 || !x) {
            status = kNoMemory;
        } else {
            status = BN_BigInt_FromOctets(wide, W, blocks * kDigest) | BN_BigInt_SubWord(qMinus1, state->q, 1);
            if (!status) status = reduce(x, wide, qMinus1);
            if (!status && is_zero(x)) status = BN_BigInt_Copy(x, qMinus1);
            if (!status) status = BN_BigInt_Copy(out, x);
        }
    }
    wipe(W, sizeof W);
    wipe(xval, sizeof xval);
    wipe(wWide, sizeof wWide);
    return status;
}

int BN_FIPS186_Free(Fips186State *state) {
    if (!state) return kBadArgument;
    BN_Pool_Put(state->pool, state->q);
    BN_Pool_Free(state->pool);
    wipe(state, sizeof *state);
    return kOk;
}

}  // extern "C"
