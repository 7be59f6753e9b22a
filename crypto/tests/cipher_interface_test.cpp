// Behaviour of the cipher interface and the one-shot calls beyond the published vectors:
// argument checks, holding back, padding, the CTR counter and byte-copyable contexts.
#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace korvan::test;

namespace {

const Bytes kKey16 = Hex("000102030405060708090a0b0c0d0e0f");
const Bytes kKey24 = Hex("000102030405060708090a0b0c0d0e0f1011121314151617");

CipherParams Params(int mode, int padding, unsigned ivLen = 16, unsigned feedback = 16) {
    CipherParams p{};
    p.mode = mode;
    p.padding = padding;
    p.ivLen = ivLen;
    p.feedback = feedback;
    for (unsigned i = 0; i < sizeof p.iv; ++i) p.iv[i] = uint8_t(0xA0 + i);
    return p;
}

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 11 + 3);
    return b;
}

// An empty message still has an address: a NULL input is refused.
const uint8_t *Data(const Bytes &b) {
    static const uint8_t empty = 0;
    return b.empty() ? &empty : b.data();
}

Bytes Encrypt(int id, const Bytes &key, const CipherParams &p, const Bytes &in, int expect = 0) {
    Bytes out(in.size() + 32);
    unsigned n = 0;
    EXPECT_EQ(
        BN_Cipher_Encrypt(out.data(), &n, Data(in), unsigned(in.size()), key.data(), unsigned(key.size()), id, &p),
        expect);
    out.resize(expect ? 0 : n);
    return out;
}

Bytes Decrypt(int id, const Bytes &key, const CipherParams &p, const Bytes &in, int expect = 0) {
    Bytes out(in.size() + 32);
    unsigned n = 0;
    EXPECT_EQ(
        BN_Cipher_Decrypt(out.data(), &n, in.data(), unsigned(in.size()), key.data(), unsigned(key.size()), id, &p),
        expect);
    out.resize(expect ? 0 : n);
    return out;
}

}  // namespace

TEST(CipherInterface, PkcsPaddingAddsAWholeBlockToWholeBlocks) {
    CipherParams p = Params(BN_MODE_CBC, BN_PAD_PKCS5);
    Bytes plain = Pattern(16);
    Bytes cipher = Encrypt(BN_CIPHER_AES, kKey16, p, plain);
    ASSERT_EQ(cipher.size(), 32u);
    // Without padding removal the last block reads sixteen bytes of 0x10.
    CipherParams raw = Params(BN_MODE_CBC, BN_PAD_NONE);
    Bytes padded = Decrypt(BN_CIPHER_AES, kKey16, raw, cipher);
    EXPECT_EQ(Bytes(padded.begin() + 16, padded.end()), Bytes(16, 0x10));
    EXPECT_EQ(Decrypt(BN_CIPHER_AES, kKey16, p, cipher), plain);
}

TEST(CipherInterface, EveryPaddingRoundTripsAtEveryLength) {
    for (int id : {BN_CIPHER_AES, BN_CIPHER_SEED, BN_CIPHER_DES, BN_CIPHER_TDES, BN_CIPHER_ARIA}) {
        CipherInfo info{};
        BN_Cipher_GetInfo(&info, id);
        const Bytes &key = id == BN_CIPHER_TDES ? kKey24 : kKey16;
        for (int mode : {BN_MODE_ECB, BN_MODE_CBC, BN_MODE_CFB, BN_MODE_OFB}) {
            for (int padding : {BN_PAD_ONE_ZEROS, BN_PAD_PKCS5}) {
                CipherParams p = Params(mode, padding, unsigned(info.blockSize), unsigned(info.blockSize));
                for (size_t n = 0; n <= 40; ++n) {
                    Bytes plain = Pattern(n);
                    Bytes cipher = Encrypt(id, key, p, plain);
                    EXPECT_EQ(cipher.size(), (n / info.blockSize + 1) * info.blockSize);
                    EXPECT_EQ(Decrypt(id, key, p, cipher), plain)
                        << id << " mode " << mode << " pad " << padding << " len " << n;
                }
            }
        }
    }
}

TEST(CipherInterface, ZeroPaddingIsNeverRemoved) {
    CipherParams p = Params(BN_MODE_ECB, BN_PAD_ZERO);
    Bytes plain = Pattern(32);
    Bytes cipher = Encrypt(BN_CIPHER_AES, kKey16, p, plain);
    ASSERT_EQ(cipher.size(), 48u);
    Bytes back = Decrypt(BN_CIPHER_AES, kKey16, p, cipher);
    Bytes want = plain;
    want.resize(48, 0);
    EXPECT_EQ(back, want);
}

TEST(CipherInterface, NoPaddingLeavesPartBlocksPending) {
    CipherParams p = Params(BN_MODE_CBC, BN_PAD_NONE);
    CipherContext ctx;
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &p), 0);
    Bytes in = Pattern(15), out(64);
    unsigned n = 99;
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, out.data(), &n, in.data(), 15), 0);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(BN_Cipher_Encrypt_Final(&ctx, out.data(), &n), BN_ERR_INCOMPLETE_BLOCK);
    // The bytes stay pending: one more completes the block.
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, out.data(), &n, in.data(), 1), 0);
    EXPECT_EQ(n, 16u);
}

TEST(CipherInterface, BadPaddingOnDecryption) {
    CipherParams raw = Params(BN_MODE_ECB, BN_PAD_NONE);
    CipherParams pkcs = Params(BN_MODE_ECB, BN_PAD_PKCS5);
    CipherParams iso = Params(BN_MODE_ECB, BN_PAD_ONE_ZEROS);
    auto lastBlock = [&](Bytes block) { return Encrypt(BN_CIPHER_AES, kKey16, raw, block); };
    Bytes zeroLast(16, 0x01);
    zeroLast[15] = 0;
    Bytes tooBig(16, 0x11);
    Bytes mixed(16, 0x04);
    mixed[13] = 0x05;
    for (const Bytes &block : {zeroLast, tooBig, mixed})
        Decrypt(BN_CIPHER_AES, kKey16, pkcs, lastBlock(block), BN_ERR_BAD_PADDING);
    Bytes noMarker(16, 0);
    Decrypt(BN_CIPHER_AES, kKey16, iso, lastBlock(noMarker), BN_ERR_BAD_PADDING);
    Bytes marker(16, 0x22);
    marker[12] = 0x80;
    std::fill(marker.begin() + 13, marker.end(), 0);
    EXPECT_EQ(Decrypt(BN_CIPHER_AES, kKey16, iso, lastBlock(marker)).size(), 12u);
    // Nothing decrypted at all is no valid padding either.
    CipherContext ctx;
    unsigned pad = 7;
    ASSERT_EQ(BN_Cipher_Decrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &pkcs), 0);
    EXPECT_EQ(BN_Cipher_Decrypt_Final(&ctx, &pad), BN_ERR_BAD_PADDING);
    EXPECT_EQ(pad, 0u);
}

TEST(CipherInterface, InitFailures) {
    CipherContext ctx;
    struct Case {
        int id;
        unsigned keyLen;
        CipherParams params;
        int expect;
    };
    CipherParams badMode = Params(0, BN_PAD_NONE);
    CipherParams shortIv = Params(BN_MODE_CBC, BN_PAD_NONE, 8);
    CipherParams longIv = Params(BN_MODE_CBC, BN_PAD_NONE, 33);
    CipherParams longCounter = Params(BN_MODE_CTR, BN_PAD_NONE, 20);
    CipherParams noFeedback = Params(BN_MODE_CFB, BN_PAD_NONE, 16, 0);
    CipherParams bigFeedback = Params(BN_MODE_OFB, BN_PAD_NONE, 16, 17);
    CipherParams badPadding = Params(BN_MODE_ECB, 5);
    const Case cases[] = {
        {BN_CIPHER_AES, 16, badMode, BN_ERR_BAD_MODE},
        {BN_CIPHER_AES, 16, shortIv, BN_ERR_BAD_IV_LENGTH},
        {BN_CIPHER_AES, 16, longIv, BN_ERR_BAD_IV_LENGTH},
        {BN_CIPHER_AES, 16, longCounter, BN_ERR_BAD_IV_LENGTH},
        {BN_CIPHER_AES, 16, noFeedback, BN_ERR_BAD_FEEDBACK},
        {BN_CIPHER_AES, 16, bigFeedback, BN_ERR_BAD_FEEDBACK},
        {BN_CIPHER_AES, 16, badPadding, BN_ERR_BAD_PADDING_TYPE},
        {BN_CIPHER_DES, 7, Params(BN_MODE_ECB, BN_PAD_NONE), BN_ERR_KEY_TOO_SHORT},
        {BN_CIPHER_AES, 15, Params(BN_MODE_ECB, BN_PAD_NONE), BN_ERR_KEY_TOO_SHORT},
        {5, 16, Params(BN_MODE_ECB, BN_PAD_NONE), BN_ERR_UNKNOWN_CIPHER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey24.data(), c.keyLen, c.id, &c.params), c.expect) << c.id;
        EXPECT_EQ(BN_Cipher_Decrypt_Init(&ctx, kKey24.data(), c.keyLen, c.id, &c.params), c.expect) << c.id;
    }
    EXPECT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_RC4, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Encrypt_Init(nullptr, kKey16.data(), 16, BN_CIPHER_AES, &badMode), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Encrypt_Init(&ctx, nullptr, 16, BN_CIPHER_AES, &badMode), BN_ERR_INVALID_ARGUMENT);
}

TEST(CipherInterface, NullArgumentsOfUpdateAndFinal) {
    CipherParams p = Params(BN_MODE_ECB, BN_PAD_PKCS5);
    CipherContext ctx;
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &p), 0);
    uint8_t buf[32];
    unsigned n;
    EXPECT_EQ(BN_Cipher_Encrypt_Update(nullptr, buf, &n, buf, 1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Encrypt_Update(&ctx, nullptr, &n, buf, 1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Encrypt_Update(&ctx, buf, nullptr, buf, 1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Encrypt_Update(&ctx, buf, &n, nullptr, 1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Encrypt_Final(&ctx, nullptr, &n), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Decrypt_Final(&ctx, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Decrypt(buf, &n, buf, 16, nullptr, 16, BN_CIPHER_AES, &p), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Cipher_Decrypt(buf, &n, buf, 16, kKey16.data(), 16, BN_CIPHER_AES, nullptr), BN_ERR_INVALID_ARGUMENT);
}

TEST(CipherInterface, UpdatesSplitAnywhereEqualOneUpdate) {
    CipherParams ecb = Params(BN_MODE_ECB, BN_PAD_NONE);
    Bytes in = Pattern(16), whole(16), split(32);
    CipherContext ctx;
    unsigned n = 0, first = 99, second = 0;
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &ecb), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, whole.data(), &n, in.data(), 16), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &ecb), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, split.data(), &first, in.data(), 10), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, split.data(), &second, in.data() + 10, 6), 0);
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 16u);
    EXPECT_EQ(Bytes(split.begin(), split.begin() + 16), whole);
}

TEST(CipherInterface, FeedbackSegmentsAreHeldBackBySegment) {
    CipherContext ctx;
    Bytes in = Pattern(9), out(32);
    unsigned n = 0;
    CipherParams cfb1 = Params(BN_MODE_CFB, BN_PAD_NONE, 16, 1);
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &cfb1), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, out.data(), &n, in.data(), 3), 0);
    EXPECT_EQ(n, 3u) << "one-byte segments never wait";
    CipherParams cfb4 = Params(BN_MODE_CFB, BN_PAD_NONE, 16, 4);
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &cfb4), 0);
    unsigned written[3];
    for (int k = 0; k < 3; ++k)
        ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, out.data(), &written[k], in.data() + 3 * k, 3), 0);
    EXPECT_EQ(written[0], 0u);
    EXPECT_EQ(written[1], 4u);
    EXPECT_EQ(written[2], 4u);
    EXPECT_EQ(BN_Cipher_Encrypt_Final(&ctx, out.data(), &n), BN_ERR_INCOMPLETE_BLOCK);
    // A padded block must divide into whole segments.
    CipherParams cfb3 = Params(BN_MODE_CFB, BN_PAD_PKCS5, 16, 3);
    EXPECT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &cfb3), BN_ERR_BAD_FEEDBACK);
}

TEST(CipherInterface, CounterModeStreamsAndWraps) {
    CipherParams ctr = Params(BN_MODE_CTR, BN_PAD_NONE);
    Bytes plain = Pattern(40);
    Bytes cipher = Encrypt(BN_CIPHER_AES, kKey16, ctr, plain);
    ASSERT_EQ(cipher.size(), 40u);
    // Decryption in pieces 7, 20 and 13 equals the one call.
    CipherContext ctx;
    ASSERT_EQ(BN_Cipher_Decrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &ctr), 0);
    Bytes out(40);
    size_t at = 0;
    for (unsigned piece : {7u, 20u, 13u}) {
        unsigned n = 0;
        ASSERT_EQ(BN_Cipher_Decrypt_Update(&ctx, out.data() + at, &n, cipher.data() + at, piece), 0);
        EXPECT_EQ(n, piece);
        at += piece;
    }
    EXPECT_EQ(out, plain);
    // Encryption holds back the part block until the final.
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &ctr), 0);
    unsigned n = 0, last = 0;
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, out.data(), &n, plain.data(), 20), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Final(&ctx, out.data() + n, &last), 0);
    EXPECT_EQ(n, 16u);
    EXPECT_EQ(last, 4u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), Bytes(cipher.begin(), cipher.begin() + 20));
    // An all-0xFF counter wraps to all zeros after one block.
    CipherParams top = ctr;
    std::memset(top.iv, 0xFF, 16);
    CipherParams zero = ctr;
    std::memset(zero.iv, 0, 16);
    Bytes two = Encrypt(BN_CIPHER_AES, kKey16, top, Bytes(32, 0));
    Bytes fromZero = Encrypt(BN_CIPHER_AES, kKey16, zero, Bytes(16, 0));
    EXPECT_EQ(Bytes(two.begin() + 16, two.end()), fromZero);
    // Padding has no meaning for a counter stream.
    CipherParams padded = Params(BN_MODE_CTR, BN_PAD_PKCS5);
    EXPECT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_AES, &padded), BN_ERR_BAD_PADDING_TYPE);
}

TEST(CipherInterface, StreamCipherThroughTheContext) {
    CipherParams unused{};
    CipherContext ctx;
    Bytes in = Pattern(12), whole(12), split(12);
    unsigned n = 0;
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_RC4, &unused), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, whole.data(), &n, in.data(), 12), 0);
    EXPECT_EQ(n, 12u);
    ASSERT_EQ(BN_Cipher_Encrypt_Init(&ctx, kKey16.data(), 16, BN_CIPHER_RC4, &unused), 0);
    CipherContext before;
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, split.data(), &n, in.data(), 0), 0);
    std::memcpy(&before, &ctx, sizeof ctx);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, split.data(), &n, in.data(), 0), 0);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0) << "an empty update leaves the state";
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, split.data(), &n, in.data(), 5), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&ctx, split.data() + 5, &n, in.data() + 5, 7), 0);
    EXPECT_EQ(split, whole);
    ASSERT_EQ(BN_Cipher_Encrypt_Final(&ctx, split.data(), &n), 0);
    EXPECT_EQ(n, 0u);
    unsigned outLen;
    EXPECT_EQ(BN_RC4(split.data(), &outLen, in.data(), 12, kKey16.data(), 0), BN_ERR_INVALID_ARGUMENT);
}

// A context copied byte for byte mid-stream continues exactly like the original.
TEST(CipherInterface, ContextsAreByteCopyable) {
    CipherParams p = Params(BN_MODE_CBC, BN_PAD_PKCS5);
    Bytes in = Pattern(50);
    CipherContext *ctx = BN_Cipher_New();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(BN_Cipher_Encrypt_Init(ctx, kKey16.data(), 16, BN_CIPHER_SEED, &p), 0);
    Bytes a(96), b(96);
    unsigned n1 = 0, n2 = 0, f1 = 0, f2 = 0;
    ASSERT_EQ(BN_Cipher_Encrypt_Update(ctx, a.data(), &n1, in.data(), 21), 0);
    std::memcpy(b.data(), a.data(), n1);
    CipherContext copy;
    std::memcpy(&copy, ctx, sizeof copy);
    ASSERT_EQ(BN_Cipher_Encrypt_Update(ctx, a.data() + n1, &n2, in.data() + 21, 29), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Final(ctx, a.data() + n1 + n2, &f1), 0);
    unsigned m2 = 0;
    ASSERT_EQ(BN_Cipher_Encrypt_Update(&copy, b.data() + n1, &m2, in.data() + 21, 29), 0);
    ASSERT_EQ(BN_Cipher_Encrypt_Final(&copy, b.data() + n1 + m2, &f2), 0);
    EXPECT_EQ(a, b);
    BN_Cipher_Free(ctx);
    BN_Cipher_Free(nullptr);
}

TEST(OneShotCalls, FamilyArgumentChecks) {
    Bytes in = Pattern(32), out(32, 0xEE), iv(16, 1);
    unsigned n = 0;
    EXPECT_EQ(BN_AES_ECB(out.data(), &n, in.data(), 15, kKey16.data(), 16, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_AES_CBC(out.data(), &n, in.data(), 16, kKey16.data(), 16, nullptr, BN_ENCRYPT),
              BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_AES_CFB(out.data(), &n, in.data(), 16, kKey16.data(), 16, iv.data(), 0, BN_ENCRYPT),
              BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_AES_CFB(out.data(), &n, in.data(), 16, kKey16.data(), 16, iv.data(), 17, BN_ENCRYPT),
              BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_AES_ECB(out.data(), &n, in.data(), 16, kKey16.data(), 15, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_AES_ECB(out.data(), &n, in.data(), 16, kKey16.data(), 16, 2), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_TDES_ECB(out.data(), &n, in.data(), 16, kKey16.data(), 7, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_TDES_OFB(out.data(), &n, in.data(), 12, kKey24.data(), 24, iv.data(), 3), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(out, Bytes(32, 0xEE)) << "a refused call writes nothing";
}

TEST(OneShotCalls, AesKeyLengthsRoundDown) {
    Bytes in = Pattern(16), longKey = Pattern(40), a(16), b(16);
    unsigned n = 0;
    ASSERT_EQ(BN_AES_ECB(a.data(), &n, in.data(), 16, longKey.data(), 20, BN_ENCRYPT), 0);
    ASSERT_EQ(BN_AES_ECB(b.data(), &n, in.data(), 16, longKey.data(), 16, BN_ENCRYPT), 0);
    EXPECT_EQ(a, b);
    ASSERT_EQ(BN_AES_ECB(a.data(), &n, in.data(), 16, longKey.data(), 40, BN_ENCRYPT), 0);
    ASSERT_EQ(BN_AES_ECB(b.data(), &n, in.data(), 16, longKey.data(), 32, BN_ENCRYPT), 0);
    EXPECT_EQ(a, b);
}

TEST(OneShotCalls, FeedbackModesRoundTripAndCbcChainsAcrossCalls) {
    Bytes in = Pattern(48);
    for (unsigned seg : {1u, 5u, 16u}) {
        Bytes msg(in.begin(), in.begin() + long(48 / seg * seg)), c(msg.size()), back(msg.size());
        Bytes iv1(16, 7), iv2(16, 7);
        unsigned n = 0;
        ASSERT_EQ(
            BN_AES_CFB(c.data(), &n, msg.data(), unsigned(msg.size()), kKey16.data(), 16, iv1.data(), seg, BN_ENCRYPT),
            0);
        ASSERT_EQ(
            BN_AES_CFB(back.data(), &n, c.data(), unsigned(c.size()), kKey16.data(), 16, iv2.data(), seg, BN_DECRYPT),
            0);
        EXPECT_EQ(back, msg) << seg;
        Bytes o1(msg.size()), o2(msg.size()), iv3(16, 9), iv4(16, 9);
        ASSERT_EQ(
            BN_AES_OFB(o1.data(), &n, msg.data(), unsigned(msg.size()), kKey16.data(), 16, iv3.data(), seg, BN_ENCRYPT),
            0);
        ASSERT_EQ(
            BN_AES_OFB(o2.data(), &n, msg.data(), unsigned(msg.size()), kKey16.data(), 16, iv4.data(), seg, BN_DECRYPT),
            0);
        EXPECT_EQ(o1, o2) << "the OFB direction changes nothing";
    }
    Bytes whole(48), halves(48), iv1(16, 3), iv2(16, 3);
    unsigned n = 0;
    ASSERT_EQ(BN_SEED_CBC(whole.data(), &n, in.data(), 48, kKey16.data(), iv1.data(), BN_ENCRYPT), 0);
    ASSERT_EQ(BN_SEED_CBC(halves.data(), &n, in.data(), 16, kKey16.data(), iv2.data(), BN_ENCRYPT), 0);
    ASSERT_EQ(BN_SEED_CBC(halves.data() + 16, &n, in.data() + 16, 32, kKey16.data(), iv2.data(), BN_ENCRYPT), 0);
    EXPECT_EQ(whole, halves);
    EXPECT_EQ(iv1, iv2);
}

TEST(TripleDes, KeyFormsAndParity) {
    Bytes in = Pattern(16), k1k2 = Hex("0123456789abcdeffedcba9876543210");
    Bytes k1k2k1 = k1k2;
    k1k2k1.insert(k1k2k1.end(), k1k2.begin(), k1k2.begin() + 8);
    Bytes a(16), b(16);
    unsigned n = 0;
    ASSERT_EQ(BN_TDES_ECB(a.data(), &n, in.data(), 16, k1k2.data(), 16, BN_ENCRYPT), 0);
    ASSERT_EQ(BN_TDES_ECB(b.data(), &n, in.data(), 16, k1k2k1.data(), 24, BN_ENCRYPT), 0);
    EXPECT_EQ(a, b);
    ASSERT_EQ(BN_TDES_ECB(a.data(), &n, in.data(), 16, k1k2.data(), 8, BN_ENCRYPT), 0);
    ASSERT_EQ(BN_DES_ECB(b.data(), &n, in.data(), 16, k1k2.data(), BN_ENCRYPT), 0);
    EXPECT_EQ(a, b);
    Bytes flipped = k1k2;
    for (auto &byte : flipped) byte ^= 1;
    ASSERT_EQ(BN_DES_ECB(a.data(), &n, in.data(), 16, flipped.data(), BN_ENCRYPT), 0);
    EXPECT_EQ(a, b) << "parity bits are ignored";
}

TEST(TripleDes, WeakKeysAreFoundWithParityMasked) {
    Bytes weak(8, 0x01), zeros(8, 0x00), normal = Hex("0123456789abcdef");
    EXPECT_EQ(BN_DES_IsWeakKey(weak.data(), 8), 1);
    EXPECT_EQ(BN_DES_IsWeakKey(zeros.data(), 8), 1) << "00x8 is 01x8 without its parity bits";
    EXPECT_EQ(BN_DES_IsWeakKey(normal.data(), 8), 0);
    Bytes third = normal;
    third.insert(third.end(), normal.begin(), normal.end());
    third.insert(third.end(), {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE});
    EXPECT_EQ(BN_DES_IsWeakKey(third.data(), 24), 1);
    Bytes twelve = normal;
    twelve.insert(twelve.end(), {0x01, 0x01, 0x01, 0x01});
    EXPECT_EQ(BN_DES_IsWeakKey(twelve.data(), 12), 0) << "a short tail is not looked at";
}
