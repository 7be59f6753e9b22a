#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>

using namespace korvan::test;

namespace {

struct VectorFile {
    int hashId;
    std::string path;
    bool published;
};

// Hashes a message in pieces of the given size through the streaming calls.
std::string StreamDigest(int hashId, const Bytes &msg, size_t piece) {
    HashContext ctx;
    EXPECT_EQ(BN_Hash_Init(&ctx, hashId), 0);
    for (size_t at = 0; at < msg.size(); at += piece)
        EXPECT_EQ(BN_Hash_Update(&ctx, msg.data() + at, int(std::min(piece, msg.size() - at))), 0);
    uint8_t out[BN_HASH_MAX_DIGEST];
    int outLen = 0;
    EXPECT_EQ(BN_Hash_Final(&ctx, out, &outLen), 0);
    return ToHex(out, size_t(outLen));
}

std::string OneShotDigest(int hashId, const Bytes &msg) {
    uint8_t out[BN_HASH_MAX_DIGEST];
    int outLen = 0;
    EXPECT_EQ(BN_Hash(out, &outLen, msg.data(), int(msg.size()), hashId), 0);
    return ToHex(out, size_t(outLen));
}

// Test names from the vector file's name: "hashes/SHA1/SHA1ShortMsg.rsp" gives SHA1ShortMsg.
std::string FileName(const testing::TestParamInfo<VectorFile> &info) {
    std::string name = info.param.path.substr(info.param.path.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

class HashVectors : public testing::TestWithParam<VectorFile> {};

TEST_P(HashVectors, MatchOneShotAndInPieces) {
    const VectorFile &file = GetParam();
    auto records = file.published ? ReadPublished(file.path) : ReadVectorFile(file.path);
    ASSERT_FALSE(records.empty()) << "missing " << file.path;
    std::mt19937 rng(file.hashId);
    size_t checked = 0;
    for (const auto &r : records) {
        if (!r.Has("Len") || !r.Has("MD")) continue;
        Bytes msg = r.Data("Msg");
        msg.resize(size_t(r.Number("Len") / 8));
        std::string want = r.Text("MD");
        ASSERT_EQ(OneShotDigest(file.hashId, msg), want) << file.path << ":" << r.line;
        size_t piece = 1 + rng() % 200;
        ASSERT_EQ(StreamDigest(file.hashId, msg, piece), want) << file.path << ":" << r.line << " pieces of " << piece;
        ++checked;
    }
    EXPECT_GT(checked, 0u);
}

INSTANTIATE_TEST_SUITE_P(Files, HashVectors,
                         testing::Values(VectorFile{BN_HASH_MD5, "hashes/MD5/rfc-1321.txt", true},
                                         VectorFile{BN_HASH_RIPEMD160, "hashes/ripemd160/ripevectors.txt", true},
                                         VectorFile{BN_HASH_SHA1, "hashes/SHA1/SHA1ShortMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA1, "hashes/SHA1/SHA1LongMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA224, "hashes/SHA2/SHA224ShortMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA224, "hashes/SHA2/SHA224LongMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA256, "hashes/SHA2/SHA256ShortMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA256, "hashes/SHA2/SHA256LongMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA384, "hashes/SHA2/SHA384ShortMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA384, "hashes/SHA2/SHA384LongMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA512, "hashes/SHA2/SHA512ShortMsg.rsp", true},
                                         VectorFile{BN_HASH_SHA512, "hashes/SHA2/SHA512LongMsg.rsp", true},
                                         VectorFile{BN_HASH_HAS160, "data/has160.txt", false},
                                         VectorFile{BN_HASH_MD2, "data/md2.txt", false}),
                         FileName);

class HashMonte : public testing::TestWithParam<VectorFile> {};

// The NIST Monte Carlo chain: each digest hashes the three before it, 1,000 times a round.
TEST_P(HashMonte, ChainsMatch) {
    const VectorFile &file = GetParam();
    auto records = ReadPublished(file.path);
    ASSERT_FALSE(records.empty()) << "missing " << file.path;
    Bytes seed;
    size_t rounds = 0;
    for (const auto &r : records) {
        if (r.Has("Seed")) {
            seed = r.Data("Seed");
            continue;
        }
        if (!r.Has("MD")) continue;
        Bytes md[3] = {seed, seed, seed};
        Bytes msg(seed.size() * 3);
        for (int i = 0; i < 1000; ++i) {
            for (int k = 0; k < 3; ++k) std::memcpy(msg.data() + k * seed.size(), md[k].data(), seed.size());
            Bytes next(seed.size());
            int len = 0;
            ASSERT_EQ(BN_Hash(next.data(), &len, msg.data(), int(msg.size()), file.hashId), 0);
            md[0] = std::move(md[1]);
            md[1] = std::move(md[2]);
            md[2] = std::move(next);
        }
        seed = md[2];
        ASSERT_EQ(ToHex(seed), r.Text("MD")) << file.path << ":" << r.line;
        ++rounds;
    }
    EXPECT_EQ(rounds, 100u);
}

INSTANTIATE_TEST_SUITE_P(Files, HashMonte,
                         testing::Values(VectorFile{BN_HASH_SHA1, "hashes/SHA1/SHA1Monte.rsp", true},
                                         VectorFile{BN_HASH_SHA224, "hashes/SHA2/SHA224Monte.rsp", true},
                                         VectorFile{BN_HASH_SHA256, "hashes/SHA2/SHA256Monte.rsp", true},
                                         VectorFile{BN_HASH_SHA384, "hashes/SHA2/SHA384Monte.rsp", true},
                                         VectorFile{BN_HASH_SHA512, "hashes/SHA2/SHA512Monte.rsp", true}),
                         FileName);

const int kAllIds[] = {BN_HASH_MD2,    BN_HASH_MD5,    BN_HASH_SHA1,   BN_HASH_HAS160, BN_HASH_RIPEMD160,
                       BN_HASH_SHA256, BN_HASH_SHA384, BN_HASH_SHA512, BN_HASH_SHA224};

Bytes Pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + (i >> 8));
    return b;
}

}  // namespace

TEST(HashInterface, InfoAndExactDigestLengths) {
    const int blocks[] = {16, 64, 64, 64, 64, 64, 128, 128, 64};
    const int digests[] = {16, 16, 20, 20, 20, 32, 48, 64, 28};
    for (size_t i = 0; i < std::size(kAllIds); ++i) {
        HashInfo info{};
        ASSERT_EQ(BN_Hash_GetInfo(&info, kAllIds[i]), 0);
        EXPECT_EQ(info.blockSize, blocks[i]);
        EXPECT_EQ(info.digestSize, digests[i]);
        // Final writes exactly the digest: the byte after it stays untouched.
        uint8_t out[BN_HASH_MAX_DIGEST + 1];
        std::memset(out, 0xAA, sizeof out);
        int outLen = 0;
        ASSERT_EQ(BN_Hash(out, &outLen, nullptr, 0, kAllIds[i]), 0);
        EXPECT_EQ(outLen, digests[i]);
        EXPECT_EQ(out[digests[i]], 0xAA);
    }
    HashInfo info{};
    EXPECT_EQ(BN_Hash_GetInfo(nullptr, BN_HASH_MD5), BN_ERR_INVALID_ARGUMENT);
    for (int id : {0, 3, 11, -1}) EXPECT_EQ(BN_Hash_GetInfo(&info, id), BN_ERR_UNKNOWN_HASH) << id;
}

TEST(HashInterface, MemberOneShotsEqualTheInterface) {
    using OneShot = int (*)(unsigned char *, const unsigned char *, int);
    const OneShot members[] = {BN_MD2,    BN_MD5,    BN_SHA1,   BN_HAS160, BN_RIPEMD160,
                               BN_SHA256, BN_SHA384, BN_SHA512, BN_SHA224};
    Bytes msg = Pattern(300);
    for (size_t i = 0; i < std::size(kAllIds); ++i) {
        uint8_t out[BN_HASH_MAX_DIGEST];
        ASSERT_EQ(members[i](out, msg.data(), int(msg.size())), 0);
        HashInfo info{};
        BN_Hash_GetInfo(&info, kAllIds[i]);
        EXPECT_EQ(ToHex(out, size_t(info.digestSize)), OneShotDigest(kAllIds[i], msg)) << kAllIds[i];
    }
}

// Messages around the padding boundary and every piece size up to a few blocks.
TEST(HashInterface, PiecewiseEqualsWholeAroundBlockEdges) {
    for (int id : kAllIds) {
        for (size_t n : {0, 1, 15, 16, 17, 55, 56, 63, 64, 65, 111, 112, 127, 128, 129, 300}) {
            Bytes msg = Pattern(n);
            std::string whole = OneShotDigest(id, msg);
            for (size_t piece = 1; piece <= 260; piece += (piece < 20 ? 1 : 37))
                ASSERT_EQ(StreamDigest(id, msg, piece), whole) << id << " len " << n << " piece " << piece;
        }
    }
}

TEST(HashInterface, CopiedRunningContextIsIndependent) {
    Bytes msg = Pattern(500);
    for (int id : kAllIds) {
        HashContext running;
        ASSERT_EQ(BN_Hash_Init(&running, id), 0);
        for (size_t fed = 0; fed < msg.size(); fed += 77) {
            size_t piece = std::min<size_t>(77, msg.size() - fed);
            ASSERT_EQ(BN_Hash_Update(&running, msg.data() + fed, int(piece)), 0);
            HashContext copy;
            std::memcpy(&copy, &running, sizeof copy);
            uint8_t out[BN_HASH_MAX_DIGEST];
            int outLen = 0;
            ASSERT_EQ(BN_Hash_Final(&copy, out, &outLen), 0);
            Bytes prefix(msg.begin(), msg.begin() + long(fed + piece));
            EXPECT_EQ(ToHex(out, size_t(outLen)), OneShotDigest(id, prefix)) << id << " after " << fed + piece;
        }
        uint8_t out[BN_HASH_MAX_DIGEST];
        int outLen = 0;
        ASSERT_EQ(BN_Hash_Final(&running, out, &outLen), 0);
        EXPECT_EQ(ToHex(out, size_t(outLen)), OneShotDigest(id, msg));
    }
}

TEST(HashInterface, UnknownIdsAndWipedContexts) {
    HashContext ctx;
    uint8_t out[64];
    int outLen = -1;
    uint8_t byte = 1;
    EXPECT_EQ(BN_Hash_Init(&ctx, 3), BN_ERR_UNKNOWN_HASH);
    EXPECT_EQ(BN_Hash_Update(&ctx, &byte, 1), BN_ERR_UNKNOWN_HASH);
    HashContext before;
    std::memcpy(&before, &ctx, sizeof ctx);
    EXPECT_EQ(BN_Hash_Final(&ctx, out, &outLen), BN_ERR_UNKNOWN_HASH);
    EXPECT_EQ(std::memcmp(&before, &ctx, sizeof ctx), 0) << "an unknown id leaves the context as it is";

    ASSERT_EQ(BN_Hash_Init(&ctx, BN_HASH_SHA1), 0);
    ASSERT_EQ(BN_Hash_Update(&ctx, &byte, 1), 0);
    ASSERT_EQ(BN_Hash_Final(&ctx, out, &outLen), 0);
    HashContext zero{};
    EXPECT_EQ(std::memcmp(&zero, &ctx, sizeof ctx), 0) << "final wipes the whole context";
    EXPECT_EQ(BN_Hash_Final(&ctx, out, &outLen), BN_ERR_UNKNOWN_HASH);
}

TEST(HashInterface, ArgumentChecks) {
    HashContext ctx;
    uint8_t out[64];
    int outLen = 0;
    EXPECT_EQ(BN_Hash_Init(nullptr, BN_HASH_MD5), BN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(BN_Hash_Init(&ctx, BN_HASH_MD5), 0);
    EXPECT_EQ(BN_Hash_Update(nullptr, out, 1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Hash_Update(&ctx, nullptr, 0), 0);
    // NULL data with bytes promised is refused rather than reported as hashed.
    EXPECT_EQ(BN_Hash_Update(&ctx, nullptr, 5), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Hash_Update(&ctx, out, -1), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Hash_Final(&ctx, nullptr, &outLen), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Hash_Final(&ctx, out, nullptr), BN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(BN_Hash_Final(&ctx, out, &outLen), 0);
    EXPECT_EQ(ToHex(out, 16), "d41d8cd98f00b204e9800998ecf8427e") << "the refused calls changed nothing";
    EXPECT_EQ(BN_Hash(out, &outLen, nullptr, 3, BN_HASH_MD5), BN_ERR_INVALID_ARGUMENT);

    HashContext *made = BN_Hash_New();
    ASSERT_NE(made, nullptr);
    HashContext zero{};
    EXPECT_EQ(std::memcmp(&zero, made, sizeof zero), 0);
    BN_Hash_Free(made);
    BN_Hash_Free(nullptr);
}
