// The MULX/ADX Montgomery kernel and the sixteen-limb column squaring against plain
// big-integer arithmetic: a*b/R mod n for random odd moduli of every size they take
// (registers, written-out rows, the row loop), and at the edges (operands n - 1, zero,
// moduli with a short top limb). Called directly, so they run whatever
// KORVAN_CRYPTO_PORTABLE says; a processor without MULX/ADX skips that kernel.
#include "bigint_column_sqr.h"
#include "bigint_mulx.h"
#include "bigint_test_util.h"
#include "cpu_features.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace bigint_test;
using korvan::bn::MulxMontMulFor;
using korvan::bn::MulxMontSqrFor;

namespace {

using Limbs = std::vector<uint64_t>;

Big ToBig(const Limbs &limbs) {
    Big x = make(2 * int(limbs.size()));
    std::vector<unsigned char> bytes;
    for (size_t i = limbs.size(); i-- > 0;)
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(limbs[i] >> shift));
    EXPECT_EQ(BN_BigInt_FromOctets(x.get(), bytes.data(), int(bytes.size())), 0);
    return x;
}

// a*b*R^-1 mod n with the library's plain multiplication, inverse and reduction.
std::string Reference(const Limbs &a, const Limbs &b, const Limbs &n) {
    const int k = int(n.size());
    Pool pool(BN_Pool_New());
    Big N = ToBig(n), product = make(4 * k + 2), r = make(2 * k + 2), rInverse = make(2 * k + 2), t = make(4 * k + 2),
        result = make(2 * k + 2);
    EXPECT_EQ(BN_BigInt_Mul(product.get(), ToBig(a).get(), ToBig(b).get()), 0);
    EXPECT_EQ(BN_BigInt_SetBit(r.get(), 64 * k), 0);
    EXPECT_EQ(BN_BigInt_ModInverse(rInverse.get(), r.get(), N.get(), pool.get()), 0);
    EXPECT_EQ(BN_BigInt_ModMul(result.get(), product.get(), rInverse.get(), N.get(), pool.get()), 0);
    return to_hex(result.get());
}

uint64_t NegativeInverse(uint64_t n0) {
    uint64_t inv = n0;
    for (int i = 0; i < 6; ++i) inv *= 2 - n0 * inv;
    return 0 - inv;
}

// A random odd modulus of k limbs with its top bit set, or on `shortTop` a top limb of 24 bits.
Limbs Modulus(int k, bool shortTop, std::mt19937_64 &rng) {
    Limbs n(k);
    for (auto &w : n) w = rng();
    n[0] |= 1;
    n[k - 1] |= uint64_t(1) << 63;
    if (shortTop) n[k - 1] >>= 40;
    return n;
}

Limbs Below(const Limbs &n, std::mt19937_64 &rng) {
    Limbs x(n.size());
    for (auto &w : x) w = rng();
    x.back() %= n.back();  // below n's top limb, so below n
    return x;
}

Limbs FromHex(const std::string &hex, int k) {
    Big x = from_hex(hex);
    Limbs out(k);
    for (int i = 0; i < 2 * k && i < x->used; ++i) out[i / 2] |= uint64_t(x->words[i]) << (32 * (i % 2));
    return out;
}

void ExpectKernelAgrees(const Limbs &a, const Limbs &b, const Limbs &n, const char *what) {
    const int k = int(n.size());
    const uint64_t n0 = NegativeInverse(n[0]);
    Limbs out(k), scratch(2 * k + 2);
    MulxMontMulFor(k)(out.data(), a.data(), b.data(), n.data(), n0, k, scratch.data());
    EXPECT_EQ(to_hex(ToBig(out).get()), Reference(a, b, n)) << what << ", " << k << " limbs";
    // The square, the output over its input; then five squarings in one call, as a
    // window of an exponentiation takes them.
    Limbs square = a;
    MulxMontSqrFor(k)(square.data(), square.data(), n.data(), n0, k, 1, scratch.data());
    EXPECT_EQ(to_hex(ToBig(square).get()), Reference(a, a, n)) << what << " squared, " << k << " limbs";
    Limbs expected = a, fifth(k);
    for (int i = 0; i < 5; ++i) expected = FromHex(Reference(expected, expected, n), k);
    MulxMontSqrFor(k)(fifth.data(), a.data(), n.data(), n0, k, 5, scratch.data());
    EXPECT_EQ(fifth, expected) << what << " squared five times, " << k << " limbs";
}

}  // namespace

TEST(BigIntMulx, MontgomeryProductsMatchPlainArithmetic) {
    if (!korvan::crypto::ProcessorHas(korvan::crypto::CpuFeature::kMulxAdx)) GTEST_SKIP() << "no MULX/ADX here";
    std::mt19937_64 rng(3);
    for (int k : {4, 8, 12, 16, 20, 32, 48, 64}) {
        ASSERT_TRUE(MulxMontMulFor(k) && MulxMontSqrFor(k));
        for (int round = 0; round < 6; ++round) {
            const Limbs n = Modulus(k, round == 1, rng);
            ExpectKernelAgrees(Below(n, rng), Below(n, rng), n, "random");
            if (round == 0) {
                Limbs top = n, zero(k, 0);
                top[0] -= 1;  // n - 1, the largest operand
                ExpectKernelAgrees(top, top, n, "n - 1");
                ExpectKernelAgrees(zero, top, n, "zero");
            }
        }
    }
    EXPECT_EQ(MulxMontMulFor(17), nullptr);
    EXPECT_EQ(MulxMontSqrFor(2), nullptr);
}

#if defined(__SIZEOF_INT128__)
TEST(BigIntColumnSquaring, MatchesPlainArithmetic) {
    std::mt19937_64 rng(5);
    for (int round = 0; round < 8; ++round) {
        const Limbs n = Modulus(16, round == 1, rng);
        Limbs top = n;
        top[0] -= 1;  // n - 1, the largest operand
        for (const Limbs &a : {Below(n, rng), top, Limbs(16, 0)}) {
            Limbs square = a;
            korvan::bn::ColumnMontSqr16(square.data(), square.data(), n.data(), NegativeInverse(n[0]));
            EXPECT_EQ(to_hex(ToBig(square).get()), Reference(a, a, n)) << "round " << round;
        }
    }
}
#endif
