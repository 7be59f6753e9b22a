#include "random_generator.h"

#include "KorvanCrypto.h"
#include "bytes.h"
#include "hash_members.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace korvan::crypto {
namespace {

constexpr int kType2Buffer = 140;

int NormalisedType(RandomGenerator &gen) {
    if (gen.type != 1 && gen.type != 2) gen.type = 2;
    return gen.type;
}

// SHA-1 over the concatenation of up to three parts and a little-endian counter.
void Sha1Of(uint8_t out[20], std::initializer_list<std::pair<const uint8_t *, size_t>> parts, uint32_t counter) {
    Sha1State s;
    Sha1Init(s);
    for (auto [p, n] : parts)
        if (p && n) Sha1Update(s, p, n);
    uint8_t le[4];
    StoreLe32(le, counter);
    Sha1Update(s, le, 4);
    Sha1Final(s, out);
}

void Type2Mix(Type2State &s, const uint8_t *bytes, size_t len) {
    uint8_t d[20] = {};
    for (uint32_t i = 0; i < 8; ++i) {
        Sha1Of(d, {{d, 20}, {bytes, len}}, i);
        XorBytes(s.slots[i], s.slots[i], d, 20);
    }
    SecureZero(d, sizeof d);
}

void Type2Refill(Type2State &s) {
    uint8_t *at = s.buffer;
    for (int i = 0; i < 8; ++i) {
        if (i == s.a) continue;
        Sha1Of(at, {{s.slots[s.a], 20}, {s.slots[i], 20}}, uint32_t(8 * s.a + i));
        at += 20;
    }
    s.position = 0;
    s.a = (s.a + 1) % 8;
}

void Type2Stir(Type2State &s) {
    for (int i = 0; i < 8; ++i) {
        uint8_t others[7 * 20];
        uint8_t *at = others;
        for (int k = 0; k < 8; ++k)
            if (k != i) at = std::copy_n(s.slots[k], 20, at);
        uint8_t d[20];
        Sha1Of(d, {{others, sizeof others}}, uint32_t(i));
        XorBytes(s.slots[i], s.slots[i], d, 20);
        SecureZero(others, sizeof others);
    }
}

void Type2Generate(Type2State &s, uint8_t *out, size_t len) {
    while (len) {
        size_t take = std::min(size_t(kType2Buffer - s.position), len);
        std::memcpy(out, s.buffer + s.position, take);
        s.position += int32_t(take);
        out += take;
        len -= take;
        if (len) {
            Type2Refill(s);
            if (s.a == 0) Type2Stir(s);
        }
    }
}

// Nibble substitution tables of the type-1 step (permutations of 0..15).
constexpr uint8_t kT[9][16] = {
    {0xC, 0x5, 0x6, 0xB, 0x9, 0x0, 0xA, 0xD, 0x3, 0xE, 0xF, 0x8, 0x4, 0x7, 0x1, 0x2},
    {0xE, 0x4, 0xD, 0x1, 0x2, 0xF, 0xB, 0x8, 0x3, 0xA, 0x6, 0xC, 0x5, 0x9, 0x0, 0x7},
    {0x4, 0xB, 0x2, 0xE, 0xF, 0x0, 0x8, 0xD, 0x3, 0xC, 0x9, 0x7, 0x5, 0xA, 0x6, 0x1},
    {0xD, 0x2, 0x8, 0x4, 0x6, 0xF, 0xB, 0x1, 0xA, 0x9, 0x3, 0xE, 0x5, 0x0, 0xC, 0x7},
    {0x7, 0xD, 0xE, 0x3, 0x0, 0x6, 0x9, 0xA, 0x1, 0x2, 0x8, 0x5, 0xB, 0xC, 0x4, 0xF},
    {0x2, 0xC, 0x4, 0x1, 0x7, 0xA, 0xB, 0x6, 0x8, 0x5, 0x3, 0xF, 0xD, 0x0, 0xE, 0x9},
    {0xA, 0x0, 0x9, 0xE, 0x6, 0x3, 0xF, 0x5, 0x1, 0xD, 0xC, 0x7, 0xB, 0x4, 0x2, 0x8},
    {0xF, 0x1, 0x8, 0xE, 0x6, 0xB, 0x3, 0x4, 0x9, 0x7, 0x2, 0xD, 0xC, 0x0, 0x5, 0xA},
    {0x3, 0x8, 0xF, 0x1, 0xA, 0x6, 0x5, 0xB, 0xE, 0xD, 0x4, 0x2, 0x7, 0x0, 0x9, 0xC},
};
constexpr const uint8_t *T1 = kT[0], *T2 = kT[1], *T3 = kT[2], *T4 = kT[3], *T5 = kT[4], *T6 = kT[5], *T7 = kT[6],
                        *T8 = kT[7], *T9 = kT[8];

constexpr uint32_t Nib(uint32_t x, int k) {
    return (x >> (4 * k)) & 15;
}

uint32_t Type1Step(Type1State &s) {
    uint32_t *W = s.w, *V = s.v;
    uint32_t result = (W[0] ^ V[0]) & 0xFFFF;

    uint32_t g =
        ((((T2[Nib(W[0], 1)] ^ T6[Nib(W[2], 3)] ^ T9[Nib(W[6], 1)] ^ T7[Nib(W[8], 1)] ^ T4[Nib(W[7], 1)] ^ Nib(W[8], 0))
           << 4) ^
          T6[Nib(W[2], 2)] ^ T2[Nib(W[0], 0)] ^ T9[Nib(W[6], 0)] ^ T4[Nib(W[7], 0)] ^ T7[Nib(W[8], 0)])
         << 8) ^
        (Nib(W[7], 3) << 8);
    uint32_t h = ((T6[Nib(W[3], 1)] ^ T2[Nib(W[0], 3)] ^ T9[Nib(W[6], 3)] ^ T4[Nib(W[7], 3)] ^ T7[Nib(g, 3)]) << 4) ^
                 (((W[8] & 0xF0) ^ (g & 0xF00)) >> 4) ^ T2[Nib(W[0], 2)] ^ T9[Nib(W[6], 2)] ^ T4[Nib(W[7], 2)] ^
                 T7[Nib(g, 2)] ^ T6[Nib(W[3], 0)];
    std::memmove(W, W + 1, 8 * sizeof *W);
    W[7] ^= g;
    W[8] = h;

    uint32_t g2 = (T3[Nib(V[2], 2)] ^ T8[Nib(V[0], 0)] ^ T1[Nib(V[1], 0)] ^ T4[Nib(V[7], 0)] ^ T5[Nib(V[3], 0)] ^
                   T1[Nib(V[7], 2)])
                  << 12;
    uint32_t h2 = ((((T1[Nib(V[8], 1)] ^ T8[Nib(V[0], 3)] ^ T1[Nib(V[1], 3)] ^ T5[Nib(V[3], 3)] ^ T3[Nib(V[3], 1)] ^
                      T4[Nib(V[7], 3)])
                     << 4) ^
                    T8[Nib(V[0], 2)] ^ T1[Nib(V[1], 2)] ^ T5[Nib(V[3], 2)] ^ T1[Nib(V[8], 0)] ^ T3[Nib(V[3], 0)] ^
                    T4[Nib(V[7], 2)])
                   << 4) ^
                  T8[Nib(V[0], 1)] ^ T1[Nib(V[1], 1)] ^ T3[Nib(V[2], 3)] ^ T4[Nib(V[7], 1)] ^ T5[Nib(V[3], 1)] ^
                  T1[Nib(V[7], 3)];
    std::memmove(V, V + 1, 8 * sizeof *V);
    V[7] ^= g2;
    V[8] = h2;
    return result;
}

void Type1Mix(Type1State &s, const uint8_t *bytes, size_t len) {
    if (bytes) {
        for (size_t k = 0; 4 * k < len; ++k) {
            uint8_t b[4] = {};
            std::memcpy(b, bytes + 4 * k, std::min<size_t>(4, len - 4 * k));
            s.w[k % 9] ^= uint32_t(b[0] | b[1] << 8);
            s.v[k % 9] ^= uint32_t(b[2] | b[3] << 8);
        }
    }
    for (int i = 0; i < 8; ++i) {
        s.w[i] ^= uint32_t(std::rand()) & 0xFFFF;
        s.v[i] ^= uint32_t(std::rand()) & 0xFFFF;
    }
    s.w[8] |= uint32_t(std::rand()) & 0xFF;
    s.v[8] |= uint32_t(std::rand()) & 0xFFF;
    for (int steps = std::rand() % 31; steps > 0; --steps) Type1Step(s);
}

void Type1Generate(Type1State &s, uint8_t *out, size_t len) {
    for (size_t i = 0; i < len; i += 2) {
        uint32_t r = Type1Step(s);
        out[i] = uint8_t(r);
        if (i + 1 < len) out[i + 1] = uint8_t(r >> 8);
    }
}

}  // namespace

int GeneratorSetup(RandomGenerator *gen, int type, const uint8_t *seed, size_t len, EntropyPoll poll) {
    if (!gen) return BN_ERR_INVALID_ARGUMENT;
    gen->type = type;
    if (NormalisedType(*gen) == 2) {
        gen->type2 = {};
        if (seed) Type2Mix(gen->type2, seed, len);
        gen->type2.position = kType2Buffer;
        gen->type2.a = 0;
    } else {
        gen->type1 = {};
        Type1Mix(gen->type1, seed, len);
    }
    return GeneratorReseed(gen, nullptr, 0, poll);
}

int GeneratorReseed(RandomGenerator *gen, const uint8_t *bytes, size_t len, EntropyPoll poll) {
    if (!gen) return BN_ERR_INVALID_ARGUMENT;
    EntropyRecord record;
    poll(record, 2);
    if (NormalisedType(*gen) == 2) {
        if (bytes) Type2Mix(gen->type2, bytes, len);
        Type2Mix(gen->type2, record.ring, record.count);
    } else {
        Type1Mix(gen->type1, bytes, len);
        Type1Mix(gen->type1, record.ring, record.count);
    }
    SecureZero(&record, sizeof record);
    return 0;
}

int GeneratorGenerate(RandomGenerator *gen, uint8_t *out, size_t len) {
    if (!gen || !out) return BN_ERR_INVALID_ARGUMENT;
    if (NormalisedType(*gen) == 2)
        Type2Generate(gen->type2, out, len);
    else
        Type1Generate(gen->type1, out, len);
    return 0;
}

void RandomService::Start(int type, const uint8_t *seed, size_t len) {
    std::call_once(started_, [&] {
        std::lock_guard guard(lock_);
        GeneratorSetup(&generator_, type, seed, len, poll_);
        // An outside entropy source when one is installed, else the system's generator.
        uint8_t extra[256];
        if (BN_HookEntropy(extra, sizeof extra) == 0 || SystemRandomBytes(extra, sizeof extra))
            GeneratorReseed(&generator_, extra, sizeof extra, poll_);
        SecureZero(extra, sizeof extra);
    });
}

void RandomService::Get(uint8_t *out, size_t len) {
    Start(2, nullptr, 0);
    std::lock_guard guard(lock_);
    GeneratorGenerate(&generator_, out, len);
    // Counted in 64 bits so that one request of any size is one step past the interval.
    uint64_t total = uint64_t(outputCounter_) + len;
    if (total > kReseedInterval) {
        GeneratorReseed(&generator_, nullptr, 0, poll_);
        total %= kReseedInterval;
    }
    outputCounter_ = uint32_t(total);
}

void RandomService::AddSeed(const uint8_t *data, size_t len) {
    Start(2, nullptr, 0);
    std::lock_guard guard(lock_);
    GeneratorReseed(&generator_, data, len, poll_);
}

RandomGenerator RandomService::Snapshot() {
    std::lock_guard guard(lock_);
    return generator_;
}

uint32_t RandomService::OutputCounter() {
    std::lock_guard guard(lock_);
    return outputCounter_;
}

}  // namespace korvan::crypto
