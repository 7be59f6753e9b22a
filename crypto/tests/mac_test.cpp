// The MAC interface: HMAC against the RFC 2202, 2286 and 4231 vectors and its key rules,
// CBC-MAC against CBC encryption of the zero-padded data, MD5-MAC against the published
// MDx-MAC vectors, the size query and every refusal.
#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>

using namespace korvan::test;

namespace {

const uint8_t kNoData[1] = {0};

Bytes Text(const std::string &s) {
    return Bytes(s.begin(), s.end());
}

// One MAC through the one-shot call and through a context fed in pieces of `piece` bytes.
Bytes OneShotMac(int macId, const Bytes &key, const Bytes &data, const int *param = nullptr) {
    Bytes out(64);
    int n = 0;
    EXPECT_EQ(BN_MAC(out.data(), &n, data.empty() ? nullptr : data.data(), int(data.size()),
                     key.empty() ? kNoData : key.data(), int(key.size()), macId, param),
              0)
        << std::hex << macId;
    out.resize(size_t(n));
    return out;
}

Bytes StreamedMac(int macId, const Bytes &key, const Bytes &data, size_t piece, const int *param = nullptr) {
    MacContext ctx;
    EXPECT_EQ(BN_MAC_Init(&ctx, key.empty() ? kNoData : key.data(), int(key.size()), macId, param), 0);
    for (size_t at = 0; at < data.size(); at += piece)
        EXPECT_EQ(BN_MAC_Update(&ctx, data.data() + at, int(std::min(piece, data.size() - at))), 0);
    Bytes out(64);
    int n = 0;
    EXPECT_EQ(BN_MAC_Final(&ctx, out.data(), &n), 0);
    out.resize(size_t(n));
    return out;
}

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + 29 * i);
    return b;
}

// ---- HMAC ----------------------------------------------------------------------------

struct HmacFile {
    int hashId;
    const char *path;
};

void PrintTo(const HmacFile &f, std::ostream *os) {
    *os << f.path;
}

class HmacVectors : public testing::TestWithParam<HmacFile> {};

TEST_P(HmacVectors, EveryCallGivesThePublishedMac) {
    const HmacFile &f = GetParam();
    auto records = ReadPublished(f.path);
    ASSERT_FALSE(records.empty()) << f.path;
    size_t checked = 0;
    for (const auto &r : records) {
        if (!r.Has("MD")) continue;
        Bytes data = r.Data("Msg");
        data.resize(size_t(r.Number("Len") / 8));
        const Bytes key = r.Data("Key");
        const std::string want = r.Text("MD"), where = std::string(f.path) + ":" + std::to_string(r.line);
        EXPECT_EQ(ToHex(OneShotMac(BN_MAC_HMAC | f.hashId, key, data)), want) << where;
        EXPECT_EQ(ToHex(StreamedMac(BN_MAC_HMAC | f.hashId, key, data, 7)), want) << where;
        uint8_t out[BN_HASH_MAX_DIGEST];
        int n = 0;
        ASSERT_EQ(BN_HMAC(out, &n, data.data(), int(data.size()), key.data(), int(key.size()), f.hashId), 0);
        EXPECT_EQ(ToHex(out, size_t(n)), want) << where;
        auto named = f.hashId == BN_HASH_MD5 ? BN_HMAC_MD5 : f.hashId == BN_HASH_SHA1 ? BN_HMAC_SHA1 : nullptr;
        if (named) {
            ASSERT_EQ(named(out, &n, data.data(), int(data.size()), key.data(), int(key.size())), 0);
            EXPECT_EQ(ToHex(out, size_t(n)), want) << where;
        }
        ++checked;
    }
    EXPECT_GE(checked, 6u);
}

INSTANTIATE_TEST_SUITE_P(Rfc, HmacVectors,
                         testing::Values(HmacFile{BN_HASH_MD5, "HMAC/rfc-2202-md5.txt"},
                                         HmacFile{BN_HASH_SHA1, "HMAC/rfc-2202-sha1.txt"},
                                         HmacFile{BN_HASH_RIPEMD160, "HMAC/rfc-2286-ripemd160.txt"},
                                         HmacFile{BN_HASH_SHA224, "HMAC/rfc-4231-sha224.txt"},
                                         HmacFile{BN_HASH_SHA256, "HMAC/rfc-4231-sha256.txt"},
                                         HmacFile{BN_HASH_SHA384, "HMAC/rfc-4231-sha384.txt"},
                                         HmacFile{BN_HASH_SHA512, "HMAC/rfc-4231-sha512.txt"}),
                         [](const testing::TestParamInfo<HmacFile> &info) {
                             return std::to_string(info.param.hashId);
                         });

Bytes Digest(int hashId, const Bytes &data) {
    Bytes out(BN_HASH_MAX_DIGEST);
    int n = 0;
    EXPECT_EQ(BN_Hash(out.data(), &n, data.empty() ? kNoData : data.data(), int(data.size()), hashId), 0);
    out.resize(size_t(n));
    return out;
}

// RFC 2104 written out over the hash interface, for the hashes no published HMAC vector
// covers (MD2 with its 16-byte block, HAS-160) and for the key-length rules of all nine.
Bytes DefinedHmac(int hashId, Bytes key, const Bytes &data) {
    HashInfo info{};
    EXPECT_EQ(BN_Hash_GetInfo(&info, hashId), 0);
    const size_t b = size_t(info.blockSize);
    if (key.size() > b) key = Digest(hashId, key);
    key.resize(b);
    Bytes inner, outer;
    for (uint8_t k : key) inner.push_back(k ^ 0x36), outer.push_back(k ^ 0x5c);
    inner.insert(inner.end(), data.begin(), data.end());
    const Bytes innerDigest = Digest(hashId, inner);
    outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
    return Digest(hashId, outer);
}

constexpr int kHashIds[] = {BN_HASH_MD2,    BN_HASH_MD5,    BN_HASH_SHA1,   BN_HASH_HAS160, BN_HASH_RIPEMD160,
                            BN_HASH_SHA256, BN_HASH_SHA384, BN_HASH_SHA512, BN_HASH_SHA224};

// Keys of exactly the block size are used as they are, one byte longer are hashed first,
// and an empty key is a block of zeros.
TEST(Hmac, KeyLengthsAroundTheBlockSizeForEveryHash) {
    const Bytes data = Pattern(200, 3);
    for (int hashId : kHashIds) {
        HashInfo info{};
        ASSERT_EQ(BN_Hash_GetInfo(&info, hashId), 0);
        const size_t b = size_t(info.blockSize);
        for (size_t keyLen : {size_t(0), size_t(1), b - 1, b, b + 1, 3 * b}) {
            const Bytes key = Pattern(keyLen, uint8_t(keyLen));
            EXPECT_EQ(ToHex(OneShotMac(BN_MAC_HMAC | hashId, key, data)), ToHex(DefinedHmac(hashId, key, data)))
                << "hash " << hashId << " key " << keyLen;
        }
        const Bytes longKey = Pattern(b + 1, 1);
        EXPECT_EQ(OneShotMac(BN_MAC_HMAC | hashId, longKey, data),
                  OneShotMac(BN_MAC_HMAC | hashId, Digest(hashId, longKey), data));
        EXPECT_EQ(OneShotMac(BN_MAC_HMAC | hashId, Bytes{}, data), OneShotMac(BN_MAC_HMAC | hashId, Bytes(b, 0), data));
        EXPECT_NE(OneShotMac(BN_MAC_HMAC | hashId, Pattern(b, 1), data),
                  OneShotMac(BN_MAC_HMAC | hashId, Digest(hashId, Pattern(b, 1)), data));
    }
}

// After its final an HMAC context holds a wiped hash: it must be set up again.
TEST(Hmac, ContextNeedsANewInitAfterItsFinal) {
    MacContext ctx;
    const Bytes key = Pattern(10, 1);
    ASSERT_EQ(BN_MAC_Init(&ctx, key.data(), 10, 0x104, nullptr), 0);
    uint8_t out[64];
    int n = 0;
    ASSERT_EQ(BN_MAC_Final(&ctx, out, &n), 0);
    EXPECT_EQ(n, 20);
    EXPECT_EQ(BN_MAC_Update(&ctx, key.data(), 10), BN_ERR_UNKNOWN_HASH);
    EXPECT_EQ(BN_MAC_Final(&ctx, out, &n), BN_ERR_UNKNOWN_HASH);
}

// ---- CBC-MAC -------------------------------------------------------------------------

struct CbcCipher {
    int id;
    size_t keyLen;
    int param;
};

constexpr CbcCipher kCbcCiphers[] = {
    {BN_CIPHER_AES, 16, 0},      {BN_CIPHER_AES, 32, 0},   {BN_CIPHER_BLOWFISH, 16, 0}, {BN_CIPHER_CAST128, 16, 0},
    {BN_CIPHER_DES, 8, 0},       {BN_CIPHER_RC2, 16, 128}, {BN_CIPHER_RC5, 16, 12},     {BN_CIPHER_SEED, 16, 0},
    {BN_CIPHER_SKIPJACK, 10, 0}, {BN_CIPHER_TDES, 24, 0},
};

// The last block of CBC encryption under a zero IV of the data zero-padded to whole blocks.
Bytes LastCbcBlock(int cipherId, const Bytes &key, Bytes data, int param) {
    CipherInfo info{};
    EXPECT_EQ(BN_Cipher_GetInfo(&info, cipherId), 0);
    const size_t b = size_t(info.blockSize);
    data.resize((data.size() + b - 1) / b * b);
    if (data.empty()) return Bytes(b, 0);
    CipherParams p{};
    p.cipherParam = param;
    p.mode = BN_MODE_CBC;
    p.ivLen = unsigned(b);
    p.padding = BN_PAD_NONE;
    Bytes out(data.size());
    unsigned n = 0;
    EXPECT_EQ(BN_Cipher_Encrypt(out.data(), &n, data.data(), unsigned(data.size()), key.data(), unsigned(key.size()),
                                cipherId, &p),
              0);
    return Bytes(out.end() - long(b), out.end());
}

TEST(CbcMac, IsTheLastBlockOfZeroPaddedCbcForEveryCipher) {
    std::mt19937 rng(2024);
    for (const CbcCipher &c : kCbcCiphers) {
        const Bytes key = Pattern(c.keyLen, uint8_t(c.id));
        for (size_t len : {0, 1, 3, 8, 15, 16, 17, 33, 100}) {
            const Bytes data = Pattern(len, uint8_t(len));
            const Bytes want = LastCbcBlock(c.id, key, data, c.param);
            const std::string where = "cipher " + std::to_string(c.id) + " len " + std::to_string(len);
            EXPECT_EQ(ToHex(OneShotMac(BN_MAC_CBC | c.id, key, data, &c.param)), ToHex(want)) << where;
            EXPECT_EQ(ToHex(StreamedMac(BN_MAC_CBC | c.id, key, data, 1 + rng() % 20, &c.param)), ToHex(want)) << where;
            Bytes out(16);
            int n = 0;
            ASSERT_EQ(BN_CBCMAC(out.data(), &n, data.empty() ? nullptr : data.data(), int(len), key.data(),
                                int(key.size()), c.id, &c.param),
                      0);
            out.resize(size_t(n));
            EXPECT_EQ(ToHex(out), ToHex(want)) << where;
        }
    }
}

TEST(CbcMac, NoDataGivesABlockOfZeros) {
    EXPECT_EQ(ToHex(OneShotMac(0x201, Pattern(16, 1), {})), std::string(32, '0'));
    EXPECT_EQ(ToHex(OneShotMac(0x204, Pattern(8, 1), {})), std::string(16, '0'));
}

// 0x23F chains one more DES block of zeros on data of whole blocks; a part last block is
// zero-padded and encrypted as for 0x204.
TEST(CbcMac, DesWithFinalBlock) {
    const Bytes key = Pattern(8, 5);
    for (size_t len : {0, 8, 24}) {
        Bytes data = Pattern(len, 1), extended = data;
        extended.resize(len + 8);
        EXPECT_EQ(ToHex(OneShotMac(BN_MAC_CBC_DES_FINAL, key, data)),
                  ToHex(LastCbcBlock(BN_CIPHER_DES, key, extended, 0)))
            << len;
        EXPECT_NE(OneShotMac(BN_MAC_CBC_DES_FINAL, key, data), OneShotMac(0x204, key, data)) << len;
    }
    const Bytes three = Pattern(3, 2);
    EXPECT_EQ(OneShotMac(BN_MAC_CBC_DES_FINAL, key, three), LastCbcBlock(BN_CIPHER_DES, key, three, 0));
    EXPECT_EQ(OneShotMac(BN_MAC_CBC_DES_FINAL, key, three), OneShotMac(0x204, key, three));
}

TEST(CbcMac, RefusedCiphersAndParameters) {
    const Bytes key = Pattern(32, 1);
    MacContext ctx;
    for (int id : {0x200, 0x207, 0x20C, 0x215, 0x216, 0x21F, 0x240, 0x205})
        EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 16, id, nullptr), BN_ERR_MAC_CIPHER) << std::hex << id;
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 16, 0x206, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 16, 0x208, nullptr), BN_ERR_INVALID_ARGUMENT);
    const int rounds = 12;
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 0, 0x208, &rounds), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 15, 0x201, nullptr), BN_ERR_KEY_TOO_SHORT);
    // A failed init leaves a context of no kind.
    EXPECT_EQ(BN_MAC_Update(&ctx, key.data(), 4), BN_ERR_UNKNOWN_MAC);
}

// ---- MD5-MAC -------------------------------------------------------------------------

// The MDx-MAC paper's MD5-MAC vectors (the full 128-bit results; the MAC is their first
// 64 bits).
struct Md5MacVector {
    const char *message;
    const char *mac[2];
};
const char *const kMd5MacKeys[2] = {"00112233445566778899aabbccddeeff", "0123456789abcdeffedcba9876543210"};
const Md5MacVector kMd5MacVectors[] = {
    {"", {"1f1ef2375cc0e0844f98e7e811a34da8", "2f6e7313bfbbbfcc3a2dde268b59cc4d"}},
    {"a", {"7a76ee64ca71ef237e2629ed94527365", "69f6caff402536d17ae138032c0c5ffd"}},
    {"abc", {"e8013c11f7209d1328c0caa04fd012a6", "56d32b6c347665d974d6f75c3fc6f040"}},
    {"message digest", {"c895534f22a174bc3e6a25a2b2efd630", "b802b2154e598b6f876056c785462c0b"}},
    {"abcdefghijklmnopqrstuvwxyz", {"9172867eb60017884c6fa8cc88ebe7c9", "5adef4bff804be08587e9441cf6dbd57"}},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     {"3bd0e11d5e094cb71e3544aca9b8bfa2", "18e349a52444b30e5eba5adddcd9f18d"}},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     {"9337166444cc9535b7d5b80f91e529cb", "f2b906a5b84b9b4bbe95ed32564ee7eb"}},
};

TEST(Md5Mac, PublishedVectorsTruncatedTo64Bits) {
    for (int k = 0; k < 2; ++k) {
        const Bytes key = Hex(kMd5MacKeys[k]);
        for (const auto &v : kMd5MacVectors) {
            const Bytes data = Text(v.message);
            const std::string want = ToHex(Hex(v.mac[k])).substr(0, 16);
            EXPECT_EQ(ToHex(OneShotMac(BN_MAC_MD5MAC, key, data)), want) << k << " \"" << v.message << '"';
            EXPECT_EQ(ToHex(StreamedMac(BN_MAC_MD5MAC, key, data, 5)), want) << k << " \"" << v.message << '"';
            uint8_t out[8];
            int n = 0;
            ASSERT_EQ(BN_MD5MAC(out, &n, data.data(), int(data.size()), key.data(), 16), 0);
            EXPECT_EQ(n, 8);
            EXPECT_EQ(ToHex(out, 8), want);
        }
    }
}

// Longer keys give their first 16 bytes, shorter ones are repeated; bits 0 to 7 of the
// MAC id do not matter.
TEST(Md5Mac, KeyFormingAndIdBits) {
    const Bytes data = Pattern(150, 9), key20 = Pattern(20, 1), key5 = Pattern(5, 2);
    EXPECT_EQ(OneShotMac(0x400, key20, data), OneShotMac(0x400, Bytes(key20.begin(), key20.begin() + 16), data));
    Bytes repeated;
    for (int i = 0; i < 3; ++i) repeated.insert(repeated.end(), key5.begin(), key5.end());
    repeated.push_back(key5[0]);
    EXPECT_EQ(OneShotMac(0x400, key5, data), OneShotMac(0x400, repeated, data));
    EXPECT_EQ(OneShotMac(0x4FF, key5, data), OneShotMac(0x400, key5, data));
    uint8_t out[8];
    int n = 0;
    EXPECT_EQ(BN_MD5MAC(out, &n, data.data(), 10, key5.data(), 0), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MD5MAC(nullptr, &n, data.data(), 10, key5.data(), 5), BN_ERR_INVALID_ARGUMENT);
}

// ---- size query and the interface's refusals ----------------------------------------

TEST(MacInterface, GetInfoByKind) {
    auto info = [](int id, int *status) {
        MacInfo i{-1, -1, -1, -1, -1};
        *status = BN_MAC_GetInfo(&i, id);
        return std::array<int, 5>{i.macLength, i.defaultKeyLength, i.minKeyLength, i.maxKeyLength, i.keyLengthStep};
    };
    int status = 0;
    EXPECT_EQ(info(0x104, &status), (std::array<int, 5>{20, 10, 10, 64, 1}));
    EXPECT_EQ(info(0x109, &status), (std::array<int, 5>{64, 32, 32, 128, 1}));
    EXPECT_EQ(info(0x209, &status), (std::array<int, 5>{16, 16, 16, 16, 0}));
    EXPECT_EQ(info(0x23F, &status), (std::array<int, 5>{8, 8, 8, 8, 0}));
    EXPECT_EQ(info(0x202, &status), (std::array<int, 5>{8, 16, 4, 56, 1}));
    EXPECT_EQ(info(0x400, &status), (std::array<int, 5>{8, 16, 16, 16, 0}));
    EXPECT_EQ(info(0x4FF, &status), (std::array<int, 5>{8, 16, 16, 16, 0}));
    EXPECT_EQ(status, 0);
    const std::pair<int, int> refusals[] = {{0x103, BN_ERR_UNKNOWN_HASH}, {0x205, BN_ERR_UNKNOWN_CIPHER},
                                            {0x207, BN_ERR_MAC_CIPHER},   {0x20C, BN_ERR_MAC_CIPHER},
                                            {0x300, BN_ERR_UNKNOWN_MAC},  {0x000, BN_ERR_UNKNOWN_MAC},
                                            {0x800, BN_ERR_UNKNOWN_MAC}};
    for (const auto &[id, want] : refusals) {
        info(id, &status);
        EXPECT_EQ(status, want) << std::hex << id;
    }
    EXPECT_EQ(BN_MAC_GetInfo(nullptr, 0x104), BN_ERR_INVALID_ARGUMENT);
}

TEST(MacInterface, RefusesBadArgumentsBeforeAnything) {
    const Bytes key = Pattern(16, 1);
    MacContext ctx{};
    uint8_t out[64];
    int n = 0;
    EXPECT_EQ(BN_MAC_Init(&ctx, nullptr, 0, 0x102, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Init(nullptr, key.data(), 16, 0x102, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), -1, 0x102, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 16, 0x300, nullptr), BN_ERR_UNKNOWN_MAC);
    EXPECT_EQ(BN_MAC_Init(&ctx, key.data(), 16, 0x103, nullptr), BN_ERR_UNKNOWN_HASH);
    EXPECT_EQ(BN_MAC_Update(&ctx, key.data(), 16), BN_ERR_UNKNOWN_MAC);
    EXPECT_EQ(BN_MAC_Final(&ctx, out, &n), BN_ERR_UNKNOWN_MAC);

    ASSERT_EQ(BN_MAC_Init(&ctx, key.data(), 16, 0x102, nullptr), 0);
    EXPECT_EQ(BN_MAC_Update(nullptr, key.data(), 16), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Update(&ctx, nullptr, 16), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Update(&ctx, key.data(), -1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Update(&ctx, nullptr, 0), 0);
    EXPECT_EQ(BN_MAC_Final(&ctx, nullptr, &n), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_MAC_Final(&ctx, out, nullptr), BN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(BN_MAC_Final(&ctx, out, &n), 0);
    EXPECT_EQ(ToHex(out, size_t(n)), ToHex(OneShotMac(0x102, key, {})));

    EXPECT_EQ(BN_MAC(out, &n, nullptr, 5, key.data(), 16, 0x102, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_HMAC(out, &n, nullptr, 5, key.data(), 16, BN_HASH_SHA1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_CBCMAC(out, &n, nullptr, 5, key.data(), 16, BN_CIPHER_AES, nullptr), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_HMAC(out, &n, key.data(), 16, key.data(), 16, 0x105), BN_ERR_UNKNOWN_HASH);
}

TEST(MacInterface, AllocatedContextsStartEmptyAndFreeNull) {
    MacContext *ctx = BN_MAC_New();
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::count(std::begin(ctx->opaque), std::end(ctx->opaque), 0u), long(BN_MAC_CONTEXT_SIZE / 4));
    const Bytes key = Pattern(16, 3), data = Pattern(40, 4);
    ASSERT_EQ(BN_MAC_Init(ctx, key.data(), 16, BN_MAC_CBC | BN_CIPHER_SEED, nullptr), 0);
    ASSERT_EQ(BN_MAC_Update(ctx, data.data(), 40), 0);
    uint8_t out[16];
    int n = 0;
    ASSERT_EQ(BN_MAC_Final(ctx, out, &n), 0);
    EXPECT_EQ(Bytes(out, out + n), OneShotMac(BN_MAC_CBC | BN_CIPHER_SEED, key, data));
    BN_MAC_Free(ctx);
    BN_MAC_Free(nullptr);
}

}  // namespace
