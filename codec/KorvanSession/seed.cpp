// SEED as published in RFC 4269. The four extended S-boxes are built at
// compile time from the RFC's definitions of S1 and S2 (an inversion in
// GF(2^8) modulo x^8+x^6+x^5+x+1 followed by an affine map) and the masks of
// the G function, so no table of magic numbers is copied by hand.
#include "seed.h"

namespace korvan::seed {
namespace {

constexpr std::uint8_t Multiply(std::uint8_t a, std::uint8_t b) {
    unsigned product = 0, x = a;
    for (unsigned y = b; y != 0; y >>= 1) {
        if (y & 1) product ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x163;
    }
    return static_cast<std::uint8_t>(product);
}

constexpr std::uint8_t Power(std::uint8_t base, unsigned exponent) {
    std::uint8_t result = 1;
    for (; exponent != 0; exponent >>= 1) {
        if (exponent & 1) result = Multiply(result, base);
        base = Multiply(base, base);
    }
    return result;
}

// Applies a GF(2) matrix given by its columns: column j is the image of bit j.
constexpr std::uint8_t ApplyMatrix(const std::array<std::uint8_t, 8> &columns, std::uint8_t x) {
    std::uint8_t y = 0;
    for (unsigned j = 0; j < 8; ++j)
        if ((x >> j) & 1) y ^= columns[j];
    return y;
}

// RFC 4269 Appendix A: S1(x) = A(1) x^247 + 169, S2(x) = A(2) x^251 + 56.
constexpr std::array<std::uint8_t, 8> kMatrix1 = {0x2c, 0xd0, 0x69, 0xc2, 0x41, 0x44, 0x58, 0xe2};
constexpr std::array<std::uint8_t, 8> kMatrix2 = {0xd0, 0x2a, 0xe1, 0x2c, 0x21, 0x30, 0xa2, 0x6c};

constexpr std::uint8_t S1(std::uint8_t x) {
    return ApplyMatrix(kMatrix1, Power(x, 247)) ^ 169;
}
constexpr std::uint8_t S2(std::uint8_t x) {
    return ApplyMatrix(kMatrix2, Power(x, 251)) ^ 56;
}

// G-function masks m0..m3.
constexpr std::uint32_t kM0 = 0xfc, kM1 = 0xf3, kM2 = 0xcf, kM3 = 0x3f;

constexpr std::uint32_t Spread(std::uint8_t s, std::uint32_t top, std::uint32_t upper, std::uint32_t lower,
                               std::uint32_t bottom) {
    return ((s & top) << 24) | ((s & upper) << 16) | ((s & lower) << 8) | (s & bottom);
}

using Table = std::array<std::uint32_t, 256>;

// Byte k of G's input goes through S1 (k even) or S2 (k odd); byte i of the
// result takes mask m((i - k) mod 4) of it.
constexpr std::array<Table, 4> MakeExtendedSBoxes() {
    std::array<Table, 4> ss{};
    for (unsigned x = 0; x < 256; ++x) {
        const auto b = static_cast<std::uint8_t>(x);
        ss[0][x] = Spread(S1(b), kM3, kM2, kM1, kM0);
        ss[1][x] = Spread(S2(b), kM0, kM3, kM2, kM1);
        ss[2][x] = Spread(S1(b), kM1, kM0, kM3, kM2);
        ss[3][x] = Spread(S2(b), kM2, kM1, kM0, kM3);
    }
    return ss;
}
constexpr auto kSS = MakeExtendedSBoxes();

// KC_i: the golden-ratio word 0x9e3779b9 rotated left by i.
constexpr std::uint32_t RoundConstant(unsigned i) {
    constexpr std::uint32_t golden = 0x9e3779b9u;
    return i == 0 ? golden : (golden << i) | (golden >> (32 - i));
}

constexpr std::uint32_t G(std::uint32_t x) {
    return kSS[0][x & 0xff] ^ kSS[1][(x >> 8) & 0xff] ^ kSS[2][(x >> 16) & 0xff] ^ kSS[3][x >> 24];
}

static_assert(S1(0) == 0xa9 && S1(1) == 0x85 && S2(0) == 0x38 && S2(1) == 0xe8);
static_assert(kSS[0][0] == 0x2989a1a8u);
static_assert(RoundConstant(1) == 0x3c6ef373u && RoundConstant(15) == 0xbcdccf1bu);

std::uint32_t LoadBigEndian(const std::uint8_t *p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void StoreBigEndian(std::uint32_t v, std::uint8_t *p) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// One Feistel round: (left, right) ^= F(key pair, other half).
void Round(std::uint32_t &l0, std::uint32_t &l1, std::uint32_t r0, std::uint32_t r1, std::uint32_t k0,
           std::uint32_t k1) {
    const std::uint32_t c = r0 ^ k0;
    const std::uint32_t d = r1 ^ k1;
    std::uint32_t t1 = G(c ^ d);
    std::uint32_t t0 = G(t1 + c);
    t1 = G(t1 + t0);
    t0 += t1;
    l0 ^= t0;
    l1 ^= t1;
}

// Runs 16 rounds with the key pairs in the given order (step +1 or -1).
void Crypt(const std::array<std::uint32_t, 32> &keys, int first, int step, const std::uint8_t *in, std::uint8_t *out) {
    std::array<std::uint32_t, 4> s = {LoadBigEndian(in), LoadBigEndian(in + 4), LoadBigEndian(in + 8),
                                      LoadBigEndian(in + 12)};
    for (int r = 0, pair = first; r < 16; r += 2, pair += 2 * step) {
        Round(s[0], s[1], s[2], s[3], keys[2 * pair], keys[2 * pair + 1]);
        Round(s[2], s[3], s[0], s[1], keys[2 * (pair + step)], keys[2 * (pair + step) + 1]);
    }
    // The last round leaves its halves unswapped.
    StoreBigEndian(s[2], out);
    StoreBigEndian(s[3], out + 4);
    StoreBigEndian(s[0], out + 8);
    StoreBigEndian(s[1], out + 12);
    Wipe(s.data(), sizeof s);
}

}  // namespace

void Wipe(void *memory, std::size_t size) {
    auto *p = static_cast<volatile std::uint8_t *>(memory);
    while (size-- != 0) *p++ = 0;
}

RoundKeys::RoundKeys(std::span<const std::uint8_t, kKeySize> key) {
    std::uint32_t k0 = LoadBigEndian(key.data()), k1 = LoadBigEndian(key.data() + 4);
    std::uint32_t k2 = LoadBigEndian(key.data() + 8), k3 = LoadBigEndian(key.data() + 12);
    for (unsigned i = 0; i < 16; ++i) {
        words_[2 * i] = G(k0 + k2 - RoundConstant(i));
        words_[2 * i + 1] = G(k1 - k3 + RoundConstant(i));
        if (i % 2 == 0) {  // rounds 1, 3, ...: K0||K1 rotates right by 8
            const std::uint32_t t = k0;
            k0 = (k0 >> 8) | (k1 << 24);
            k1 = (k1 >> 8) | (t << 24);
        } else {  // rounds 2, 4, ...: K2||K3 rotates left by 8
            const std::uint32_t t = k2;
            k2 = (k2 << 8) | (k3 >> 24);
            k3 = (k3 << 8) | (t >> 24);
        }
    }
}

RoundKeys::~RoundKeys() {
    Wipe(words_.data(), sizeof words_);
}

void RoundKeys::Encrypt(const std::uint8_t *in, std::uint8_t *out) const {
    Crypt(words_, 0, 1, in, out);
}

void RoundKeys::Decrypt(const std::uint8_t *in, std::uint8_t *out) const {
    Crypt(words_, 15, -1, in, out);
}

}  // namespace korvan::seed
