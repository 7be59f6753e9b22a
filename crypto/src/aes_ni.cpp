// AES with the x86 AES instructions, over the byte-order round keys of the schedule. Modes
// whose blocks do not wait on each other (ECB, CBC decryption, CTR) keep several blocks in
// flight, as many as the registers hold round keys beside them: eight on x86-64, four on
// i686. CBC encryption chains each block on the last and runs one at a time.
//
// Everything here is compiled for the AES instructions; only internal functions and
// intrinsics are used, so no shared inline code is emitted with them.
#include "aes.h"

#include "KorvanCrypto.h"
#include "bytes.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("aes,ssse3,sse4.1")

namespace korvan::crypto {
namespace {

#if defined(__x86_64__)
constexpr size_t kLanes = 8;
#else
constexpr size_t kLanes = 4;
#endif

inline __m128i Load(const uint8_t *p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}
inline void Store(uint8_t *p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

template <int Rounds>
struct RoundKeys {
    __m128i k[Rounds + 1];

    explicit RoundKeys(const uint32_t *schedule) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(schedule + kAesByteOrderKeys);
#pragma GCC unroll 15
        for (int r = 0; r <= Rounds; ++r) k[r] = Load(bytes + 16 * r);
    }
};

// All rounds over n independent blocks, round by round, so the blocks overlap in the unit.
template <int Rounds, bool kDecrypt, size_t N>
inline void Cipher(const RoundKeys<Rounds> &keys, __m128i (&x)[N]) {
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l) x[l] = _mm_xor_si128(x[l], keys.k[0]);
#pragma GCC unroll 14
    for (int r = 1; r < Rounds; ++r) {
#pragma GCC unroll 8
        for (size_t l = 0; l < N; ++l)
            x[l] = kDecrypt ? _mm_aesdec_si128(x[l], keys.k[r]) : _mm_aesenc_si128(x[l], keys.k[r]);
    }
#pragma GCC unroll 8
    for (size_t l = 0; l < N; ++l)
        x[l] = kDecrypt ? _mm_aesdeclast_si128(x[l], keys.k[Rounds]) : _mm_aesenclast_si128(x[l], keys.k[Rounds]);
}

template <int Rounds, bool kDecrypt>
void Ecb(const uint32_t *schedule, uint8_t *out, const uint8_t *in, size_t blocks) {
    const RoundKeys<Rounds> keys(schedule);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i x[kLanes];
#pragma GCC unroll 8
        for (size_t l = 0; l < kLanes; ++l) x[l] = Load(in + 16 * l);
        Cipher<Rounds, kDecrypt>(keys, x);
#pragma GCC unroll 8
        for (size_t l = 0; l < kLanes; ++l) Store(out + 16 * l, x[l]);
    }
    for (; blocks; --blocks, in += 16, out += 16) {
        __m128i x[1] = {Load(in)};
        Cipher<Rounds, kDecrypt>(keys, x);
        Store(out, x[0]);
    }
}

template <int Rounds>
void CbcEncrypt(const uint32_t *schedule, uint8_t *iv, uint8_t *out, const uint8_t *in, size_t blocks) {
    const RoundKeys<Rounds> keys(schedule);
    __m128i chain = Load(iv);
    for (; blocks; --blocks, in += 16, out += 16) {
        __m128i x[1] = {_mm_xor_si128(Load(in), chain)};
        Cipher<Rounds, false>(keys, x);
        chain = x[0];
        Store(out, chain);
    }
    Store(iv, chain);
}

// in and out may be the same buffer: each group's ciphertext is read before it is written.
template <int Rounds>
void CbcDecrypt(const uint32_t *schedule, uint8_t *iv, uint8_t *out, const uint8_t *in, size_t blocks) {
    const RoundKeys<Rounds> keys(schedule);
    __m128i chain = Load(iv);
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i c[kLanes], x[kLanes];
#pragma GCC unroll 8
        for (size_t l = 0; l < kLanes; ++l) x[l] = c[l] = Load(in + 16 * l);
        Cipher<Rounds, true>(keys, x);
        Store(out, _mm_xor_si128(x[0], chain));
#pragma GCC unroll 8
        for (size_t l = 1; l < kLanes; ++l) Store(out + 16 * l, _mm_xor_si128(x[l], c[l - 1]));
        chain = c[kLanes - 1];
    }
    for (; blocks; --blocks, in += 16, out += 16) {
        const __m128i c = Load(in);
        __m128i x[1] = {c};
        Cipher<Rounds, true>(keys, x);
        Store(out, _mm_xor_si128(x[0], chain));
        chain = c;
    }
    Store(iv, chain);
}

// The 16-byte big-endian counter is kept byte-reversed, so its low half counts as a 64-bit
// lane; a group whose low half would wrap takes the carry one block at a time.
template <int Rounds>
void Ctr(const uint32_t *schedule, uint8_t *iv, uint8_t *out, const uint8_t *in, size_t blocks) {
    const RoundKeys<Rounds> keys(schedule);
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i one = _mm_set_epi64x(0, 1);
    __m128i counter = _mm_shuffle_epi8(Load(iv), reverse);
    uint64_t low = LoadBe64(iv + 8);  // the counter's low lane, to see a wrap coming
    auto nextCounter = [&] {
        const __m128i current = counter;
        counter = _mm_add_epi64(counter, one);
        if (++low == 0) counter = _mm_add_epi64(counter, _mm_set_epi64x(1, 0));
        return _mm_shuffle_epi8(current, reverse);
    };
    for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes) {
        __m128i x[kLanes];
        if (low <= ~uint64_t(0) - kLanes) {
#pragma GCC unroll 8
            for (size_t l = 0; l < kLanes; ++l)
                x[l] = _mm_shuffle_epi8(_mm_add_epi64(counter, _mm_set_epi64x(0, int64_t(l))), reverse);
            counter = _mm_add_epi64(counter, _mm_set_epi64x(0, int64_t(kLanes)));
            low += kLanes;
        } else {
#pragma GCC unroll 8
            for (size_t l = 0; l < kLanes; ++l) x[l] = nextCounter();
        }
        Cipher<Rounds, false>(keys, x);
#pragma GCC unroll 8
        for (size_t l = 0; l < kLanes; ++l) Store(out + 16 * l, _mm_xor_si128(x[l], Load(in + 16 * l)));
    }
    for (; blocks; --blocks, in += 16, out += 16) {
        __m128i x[1] = {nextCounter()};
        Cipher<Rounds, false>(keys, x);
        Store(out, _mm_xor_si128(x[0], Load(in)));
    }
    Store(iv, _mm_shuffle_epi8(counter, reverse));
}

template <int Rounds>
bool RunBlocks(const ModeRun &run, bool decrypt, uint8_t *out, const uint8_t *in, size_t blocks) {
    switch (run.mode) {
    case BN_MODE_ECB:
        if (decrypt)
            Ecb<Rounds, true>(run.schedule, out, in, blocks);
        else
            Ecb<Rounds, false>(run.schedule, out, in, blocks);
        return true;
    case BN_MODE_CBC:
        if (decrypt)
            CbcDecrypt<Rounds>(run.schedule, run.iv, out, in, blocks);
        else
            CbcEncrypt<Rounds>(run.schedule, run.iv, out, in, blocks);
        return true;
    case BN_MODE_CTR:
        if (run.ivLen != 16) return false;
        Ctr<Rounds>(run.schedule, run.iv, out, in, blocks);
        return true;
    default:
        return false;
    }
}

template <int Rounds>
void OneBlock(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    const RoundKeys<Rounds> keys(schedule);
    __m128i x[1] = {Load(in)};
    if (direction == kInverse)
        Cipher<Rounds, true>(keys, x);
    else
        Cipher<Rounds, false>(keys, x);
    Store(out, x[0]);
}

}  // namespace

void AesNiCrypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    switch (schedule[0]) {
    case 10:
        return OneBlock<10>(schedule, direction, in, out);
    case 12:
        return OneBlock<12>(schedule, direction, in, out);
    default:
        return OneBlock<14>(schedule, direction, in, out);
    }
}

bool AesNiBlocks(const ModeRun &run, bool decrypt, uint8_t *out, const uint8_t *in, size_t blocks) {
    switch (run.schedule[0]) {
    case 10:
        return RunBlocks<10>(run, decrypt, out, in, blocks);
    case 12:
        return RunBlocks<12>(run, decrypt, out, in, blocks);
    default:
        return RunBlocks<14>(run, decrypt, out, in, blocks);
    }
}

}  // namespace korvan::crypto

#pragma GCC pop_options

#else

namespace korvan::crypto {
void AesNiCrypt(const uint32_t *, int, const uint8_t *, uint8_t *) {}
bool AesNiBlocks(const ModeRun &, bool, uint8_t *, const uint8_t *, size_t) {
    return false;
}
}  // namespace korvan::crypto

#endif
