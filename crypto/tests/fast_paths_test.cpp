// The processor-instruction paths give what the portable code gives, on random inputs and
// on the standards' known answers. Both are called directly, so this runs whatever
// KORVAN_CRYPTO_PORTABLE says; a processor without an extension skips its cases.
#include "KorvanCrypto.h"
#include "aes.h"
#include "block_cipher.h"
#include "cpu_features.h"
#include "sha_compress.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace korvan::crypto;
using korvan::test::Bytes;
using korvan::test::Hex;

namespace {

Bytes RandomBytes(std::mt19937 &rng, size_t n) {
    Bytes b(n);
    for (auto &x : b) x = uint8_t(rng());
    return b;
}

// Random chaining values and blocks; odd and even counts (SHA-512's vector code takes two
// blocks at a time).
template <class Word, size_t Words, size_t BlockBytes>
void ExpectSameChaining(void (*fast)(Word *, const uint8_t *, size_t),
                        void (*portable)(Word *, const uint8_t *, size_t)) {
    std::mt19937_64 rng(Words);
    for (size_t blocks : {1u, 2u, 3u, 7u, 64u}) {
        Bytes data(BlockBytes * blocks);
        for (auto &x : data) x = uint8_t(rng());
        Word a[Words], b[Words];
        for (size_t i = 0; i < Words; ++i) a[i] = b[i] = Word(rng());
        fast(a, data.data(), blocks);
        portable(b, data.data(), blocks);
        for (size_t i = 0; i < Words; ++i) EXPECT_EQ(a[i], b[i]) << blocks << " blocks, word " << i;
    }
}

}  // namespace

TEST(ShaPaths, Sha1ExtensionsAndPortableCodeAgree) {
    if (!ProcessorHas(CpuFeature::kSha)) GTEST_SKIP() << "no SHA extensions on this processor";
    ExpectSameChaining<uint32_t, 5, 64>(Sha1CompressShaNi, Sha1CompressPortable);
}

TEST(ShaPaths, Sha256ExtensionsAndPortableCodeAgree) {
    if (!ProcessorHas(CpuFeature::kSha)) GTEST_SKIP() << "no SHA extensions on this processor";
    ExpectSameChaining<uint32_t, 8, 64>(Sha256CompressShaNi, Sha256CompressPortable);
}

TEST(ShaPaths, Sha512VectorScheduleAndPortableCodeAgree) {
    if (!ProcessorHas(CpuFeature::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    ExpectSameChaining<uint64_t, 8, 128>(Sha512CompressAvx2, Sha512CompressPortable);
}

namespace {

// The generic block-by-block loop over the table code: the reference for every mode.
const CipherMember kPortableAes = {16, kAes.setup, AesPortableCrypt, nullptr};

struct Schedule {
    uint32_t words[kScheduleWords];
};

Schedule KeySchedule(const Bytes &key, int direction) {
    Schedule s{};
    EXPECT_EQ(kAes.setup(s.words, key.data(), key.size(), direction, 0), 0);
    return s;
}

}  // namespace

TEST(AesPaths, KnownAnswersOfTheStandardOnBothPaths) {
    struct Case {
        const char *key, *cipher;
    };
    // FIPS 197 appendix C: plaintext 00112233...ff under the keys 000102...
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = Hex("00112233445566778899aabbccddeeff");
    const bool instructions = ProcessorHas(CpuFeature::kAes);
    for (const Case &c : cases) {
        const Bytes key = Hex(c.key), expected = Hex(c.cipher);
        const Schedule enc = KeySchedule(key, kForward), dec = KeySchedule(key, kInverse);
        Bytes out(16), back(16);
        AesPortableCrypt(enc.words, kForward, plain.data(), out.data());
        AesPortableCrypt(dec.words, kInverse, out.data(), back.data());
        EXPECT_EQ(out, expected) << c.key;
        EXPECT_EQ(back, plain) << c.key;
        if (!instructions) continue;
        AesNiCrypt(enc.words, kForward, plain.data(), out.data());
        AesNiCrypt(dec.words, kInverse, out.data(), back.data());
        EXPECT_EQ(out, expected) << c.key;
        EXPECT_EQ(back, plain) << c.key;
    }
}

TEST(AesPaths, InstructionsAndTablesAgreeInEveryModeAndKeySize) {
    if (!ProcessorHas(CpuFeature::kAes)) GTEST_SKIP() << "no AES instructions on this processor";
    std::mt19937 rng(7);
    // Around the group sizes (four and eight blocks) and well past them.
    const size_t counts[] = {1, 3, 4, 5, 7, 8, 9, 16, 17, 100};
    for (size_t keyLen : {16u, 24u, 32u})
        for (int mode : {BN_MODE_ECB, BN_MODE_CBC, BN_MODE_CTR})
            for (bool decrypt : {false, true})
                for (size_t blocks : counts) {
                    const Bytes key = RandomBytes(rng, keyLen), in = RandomBytes(rng, 16 * blocks);
                    const Schedule s = KeySchedule(key, decrypt && mode != BN_MODE_CTR ? kInverse : kForward);
                    Bytes ivFast = RandomBytes(rng, 16), ivPortable = ivFast;
                    Bytes fast(in.size()), portable(in.size());
                    ASSERT_TRUE(AesNiBlocks(ModeRun{kAes, s.words, mode, 16, ivFast.data(), 16}, decrypt, fast.data(),
                                            in.data(), blocks));
                    const ModeRun reference{kPortableAes, s.words, mode, 16, ivPortable.data(), 16};
                    if (decrypt)
                        DecryptSegments(reference, portable.data(), in.data(), blocks);
                    else
                        EncryptSegments(reference, portable.data(), in.data(), blocks);
                    const auto where = testing::Message() << "key " << keyLen << ", mode " << mode << ", "
                                                          << (decrypt ? "decrypt" : "encrypt") << ", " << blocks;
                    EXPECT_EQ(fast, portable) << where;
                    EXPECT_EQ(ivFast, ivPortable) << where;
                }
}

TEST(AesPaths, CounterCarriesAcrossEveryByteOnBothPaths) {
    if (!ProcessorHas(CpuFeature::kAes)) GTEST_SKIP() << "no AES instructions on this processor";
    const Bytes key(16, 0x42), in(16 * 20, 0);
    const Schedule s = KeySchedule(key, kForward);
    // The low half wraps inside a group and between groups; the whole counter wraps to zero.
    for (const char *start : {"00000000000000000000000000000000", "0000000000000000fffffffffffffffa",
                              "0000000000000001fffffffffffffff3", "fffffffffffffffffffffffffffffffd"}) {
        Bytes ivFast = Hex(start), ivPortable = ivFast, fast(in.size()), portable(in.size());
        ASSERT_TRUE(
            AesNiBlocks(ModeRun{kAes, s.words, BN_MODE_CTR, 16, ivFast.data(), 16}, false, fast.data(), in.data(), 20));
        EncryptSegments(ModeRun{kPortableAes, s.words, BN_MODE_CTR, 16, ivPortable.data(), 16}, portable.data(),
                        in.data(), 20);
        EXPECT_EQ(fast, portable) << start;
        EXPECT_EQ(ivFast, ivPortable) << start;
    }
}

TEST(AesPaths, CbcDecryptionInPlaceMatchesTheTables) {
    if (!ProcessorHas(CpuFeature::kAes)) GTEST_SKIP() << "no AES instructions on this processor";
    std::mt19937 rng(11);
    const Bytes key = RandomBytes(rng, 32), in = RandomBytes(rng, 16 * 37), iv = RandomBytes(rng, 16);
    const Schedule s = KeySchedule(key, kInverse);
    Bytes inPlace = in, ivFast = iv, ivPortable = iv, portable(in.size());
    ASSERT_TRUE(AesNiBlocks(ModeRun{kAes, s.words, BN_MODE_CBC, 16, ivFast.data(), 16}, true, inPlace.data(),
                            inPlace.data(), 37));
    DecryptSegments(ModeRun{kPortableAes, s.words, BN_MODE_CBC, 16, ivPortable.data(), 16}, portable.data(), in.data(),
                    37);
    EXPECT_EQ(inPlace, portable);
    EXPECT_EQ(ivFast, ivPortable);
}
