// Signing with a given nonce reproduces the published ECDSA, DSA and EC-KCDSA signatures;
// the window recoding gives its documented digits. Reaches the library's internals, so it
// runs against the native static library only.
#include "ec_internal.h"
#include "ec_test_util.h"

#include <gtest/gtest.h>

#include <map>

using namespace ec_test;

TEST(SignWithNonce, EcdsaReproducesThePublishedSignatures) {
    std::map<int, Params> curves;
    const int n = for_each_case(EC_CASES_FILE, "siggen", [&](const std::vector<std::string> &f) {
        const int curve = std::stoi(f[1]);
        if (!curves[curve]) curves[curve] = named_params(curve);
        EcParams *params = curves[curve].get();
        const Bytes digest = from_hex_bytes(f[2]);
        EcdsaSignature sig{};
        ASSERT_EQ(
            korvan::ec::ecdsa_sign_with_k(&sig, digest.data(), params, from_hex(f[3]).get(), from_hex(f[6]).get()), 0);
        EXPECT_EQ(to_hex(sig.r), strip(f[7])) << curve;
        EXPECT_EQ(to_hex(sig.s), strip(f[8])) << curve;
        BN_BigInt_Free(sig.r);
        BN_BigInt_Free(sig.s);
    });
    EXPECT_GT(n, 0);
}

TEST(SignWithNonce, DsaReproducesThePublishedSignatures) {
    const int n = for_each_case(EC_CASES_FILE, "dsa_siggen", [&](const std::vector<std::string> &f) {
        DsaParams params{from_hex(f[1]).release(), from_hex(f[2]).release(), from_hex(f[3]).release()};
        const Bytes digest = from_hex_bytes(f[4]);
        DsaSignature sig{};
        ASSERT_EQ(korvan::ec::dsa_sign_with_k(&sig, digest.data(), &params, from_hex(f[5]).get(), from_hex(f[7]).get()),
                  0);
        EXPECT_EQ(to_hex(sig.r), strip(f[8]));
        EXPECT_EQ(to_hex(sig.s), strip(f[9]));
        for (BigInt *v : {params.p, params.q, params.g, sig.r, sig.s}) BN_BigInt_Free(v);
    });
    EXPECT_GT(n, 0);
}

// The P-192, SHA-1 example of ISO/IEC 14888-3 as corrected: message "abc".
TEST(SignWithNonce, EckcdsaReproducesTheStandardsExample) {
    Params params = named_params(BN_EC_SECP192R1);
    Big x = from_hex("444811A323E03C28A34CD859EE2FF1A34D1AAF3CB0B5603B");
    Big k = from_hex("4B19A0725424CD3310B02D8C8416C98D64C618BFE935597D");
    Big xinv = make();
    BigIntPool *pool = BN_Pool_New();
    ASSERT_EQ(BN_BigInt_ModInverse(xinv.get(), x.get(), params->group->order, pool), 0);
    BN_Pool_Free(pool);
    Point q = new_point(params->group);
    ASSERT_EQ(BN_EC_Point_Mul(params->group, q.get(), params->group->generator, xinv.get(), nullptr), 0);
    unsigned char h[20];
    int hLen = 0;
    const unsigned char abc[] = {'a', 'b', 'c'};
    ASSERT_EQ(BN_ECKCDSA_HashMessage(h, &hLen, abc, 3, BN_HASH_SHA1, q.get(), params.get()), 0);
    ASSERT_EQ(hLen, 20);
    EckcdsaSignature sig{};
    ASSERT_EQ(korvan::ec::eckcdsa_sign_with_k(&sig, BN_HASH_SHA1, h, params.get(), x.get(), k.get()), 0);
    EXPECT_EQ(bigint_test::to_hex_bytes(sig.r, 20), "3ca29800d425fcaa51ccb209b4ed5d6c35210822");
    EXPECT_EQ(to_hex(sig.s), "3143b2ea5a0e8644ce8f768a6fa4d193c726ad08019788e5");
    EXPECT_EQ(BN_ECKCDSA_Verify(&sig, BN_HASH_SHA1, h, 0, params.get(), q.get()), 0);
    EXPECT_EQ(BN_ECKCDSA_CheckKeyPair(x.get(), q.get(), params.get()), 0);
    BN_BigInt_Free(sig.s);
}

TEST(WindowRecoding, GivesTheDocumentedDigits) {
    BigIntPool *pool = BN_Pool_New();
    struct Case {
        int k;
        std::vector<int> digits;
    } cases[] = {{31, {3, 0, -5, 0, -1, 0, 1}}, {7, {-5, 0, -1, 0, 1}}, {1, {1}}};
    for (const auto &c : cases) {
        Big k = make();
        BN_BigInt_SetInt(k.get(), c.k);
        signed char digits[16];
        const int count = korvan::ec::recode_window(digits, 16, k.get(), pool);
        ASSERT_EQ(count, static_cast<int>(c.digits.size())) << c.k;
        EXPECT_EQ(std::vector<int>(digits, digits + count), c.digits) << c.k;
    }
    // 2^704 - 1 needs three digits more than its bit length: a buffer of bit length + 1
    // digits would overflow; a buffer too short is refused instead.
    Big big = from_hex(std::string(176, 'F'));
    const int bits = BN_BigInt_BitLength(big.get());
    std::vector<signed char> digits(bits + 8);
    EXPECT_EQ(korvan::ec::recode_window(digits.data(), static_cast<int>(digits.size()), big.get(), pool), bits + 3);
    EXPECT_EQ(korvan::ec::recode_window(digits.data(), bits + 1, big.get(), pool), BN_ERR_INVALID_ARGUMENT);
    // Every digit sum gives the scalar back.
    for (int k : {1, 2, 3, 15, 16, 17, 31, 32, 33, 1000, 65535, 1 << 20}) {
        Big v = make();
        BN_BigInt_SetInt(v.get(), k);
        const int count = korvan::ec::recode_window(digits.data(), 40, v.get(), pool);
        long long sum = 0;
        for (int i = count - 1; i >= 0; --i) sum = 2 * sum + digits[i];
        EXPECT_EQ(sum, k);
    }
    BN_Pool_Free(pool);
}
