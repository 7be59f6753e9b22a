// The published known-answer and multi-block vectors through the cipher interface (one
// call, and streamed in random pieces) and through the members' own one-shot calls.
#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace korvan::test;

namespace {

// A member's one-shot call for one mode: (out, &outLen, in, inLen, key, keyLen, iv, direction).
using OneShot = int (*)(uint8_t *, unsigned *, const uint8_t *, unsigned, const uint8_t *, unsigned,
                        uint8_t *, int);

struct CipherFile {
    std::string name;
    int cipherId;
    int mode;
    unsigned feedback;
    std::string path;
    OneShot oneShot;
};

Bytes KeyOf(const VectorRecord &r) {
    if (r.Has("KEY")) return r.Data("KEY");
    if (r.Has("KEYs")) return r.Data("KEYs");
    Bytes key = r.Data("KEY1");
    for (const char *k : {"KEY2", "KEY3"}) {
        Bytes part = r.Data(k);
        key.insert(key.end(), part.begin(), part.end());
    }
    return key;
}

CipherParams ParamsOf(const CipherFile &f, const VectorRecord &r) {
    CipherParams p{};
    p.mode = f.mode;
    p.padding = BN_PAD_NONE;
    p.feedback = f.feedback;
    if (r.Has("IV")) {
        Bytes iv = r.Data("IV");
        std::memcpy(p.iv, iv.data(), iv.size());
        p.ivLen = unsigned(iv.size());
    }
    return p;
}

// Streams through init/update/final in random pieces.
Bytes Streamed(bool encrypt, const Bytes &key, int id, const CipherParams &p, const Bytes &in, std::mt19937 &rng) {
    CipherContext ctx;
    auto init = encrypt ? BN_Cipher_Encrypt_Init : BN_Cipher_Decrypt_Init;
    auto update = encrypt ? BN_Cipher_Encrypt_Update : BN_Cipher_Decrypt_Update;
    EXPECT_EQ(init(&ctx, key.data(), unsigned(key.size()), id, &p), 0);
    Bytes out(in.size() + 64);
    size_t written = 0;
    for (size_t at = 0; at < in.size();) {
        size_t piece = std::min<size_t>(in.size() - at, rng() % 40);
        unsigned n = 0;
        EXPECT_EQ(update(&ctx, out.data() + written, &n, in.data() + at, unsigned(piece)), 0);
        written += n;
        at += piece;
    }
    if (encrypt) {
        unsigned n = 0;
        EXPECT_EQ(BN_Cipher_Encrypt_Final(&ctx, out.data() + written, &n), 0);
        written += n;
    } else {
        unsigned pad = 99;
        EXPECT_EQ(BN_Cipher_Decrypt_Final(&ctx, &pad), 0);
        EXPECT_EQ(pad, 0u);
    }
    out.resize(written);
    return out;
}

class CipherVectors : public testing::TestWithParam<CipherFile> {};

TEST_P(CipherVectors, EncryptAndDecrypt) {
    const CipherFile &f = GetParam();
    auto records = f.path.rfind("data/", 0) == 0 ? ReadVectorFile(f.path) : ReadPublished(f.path);
    ASSERT_FALSE(records.empty()) << "missing " << f.path;
    std::mt19937 rng(f.cipherId * 100 + f.mode);
    size_t checked = 0;
    for (const auto &r : records) {
        if (!r.Has("PLAINTEXT") || !r.Has("CIPHERTEXT")) continue;
        const Bytes key = KeyOf(r), plain = r.Data("PLAINTEXT"), cipher = r.Data("CIPHERTEXT");
        const CipherParams p = ParamsOf(f, r);
        const std::string where = f.path + ":" + std::to_string(r.line);
        for (bool encrypt : {true, false}) {
            if (r.section == (encrypt ? "DECRYPT" : "ENCRYPT")) continue;
            const Bytes &in = encrypt ? plain : cipher, &want = encrypt ? cipher : plain;
            Bytes out(in.size() + 32);
            unsigned outLen = 0;
            auto call = encrypt ? BN_Cipher_Encrypt : BN_Cipher_Decrypt;
            ASSERT_EQ(call(out.data(), &outLen, in.data(), unsigned(in.size()), key.data(),
                           unsigned(key.size()), f.cipherId, &p), 0) << where;
            out.resize(outLen);
            ASSERT_EQ(ToHex(out), ToHex(want)) << where << (encrypt ? " encrypt" : " decrypt");
            ASSERT_EQ(ToHex(Streamed(encrypt, key, f.cipherId, p, in, rng)), ToHex(want)) << where << " streamed";
            if (f.oneShot) {
                Bytes oneShotOut(in.size());
                uint8_t iv[32];
                std::memcpy(iv, p.iv, sizeof iv);
                unsigned n = 0;
                ASSERT_EQ(f.oneShot(oneShotOut.data(), &n, in.data(), unsigned(in.size()), key.data(),
                                    unsigned(key.size()), iv, encrypt ? BN_ENCRYPT : BN_DECRYPT), 0) << where;
                EXPECT_EQ(n, in.size());
                ASSERT_EQ(ToHex(oneShotOut), ToHex(want)) << where << " one-shot";
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

std::string FileName(const testing::TestParamInfo<CipherFile> &info) { return info.param.name; }

// Adapters from the members' one-shot calls to one shape.
int SeedEcb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *, int d) {
    return BN_SEED_ECB(o, n, i, l, k, d);
}
int SeedCbc(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *iv, int d) {
    return BN_SEED_CBC(o, n, i, l, k, iv, d);
}

const CipherFile kFiles[] = {
    {"SeedEcbRfc4269", BN_CIPHER_SEED, BN_MODE_ECB, 0, "ciphers/SEED/rfc-4269.txt", SeedEcb},
    {"SeedCbcRfc4196", BN_CIPHER_SEED, BN_MODE_CBC, 0, "ciphers/SEED/rfc-4196.txt", SeedCbc},
    {"SeedCfb", BN_CIPHER_SEED, BN_MODE_CFB, 16, "ciphers/SEED/seed-cfb.txt", nullptr},
    {"SeedOfb", BN_CIPHER_SEED, BN_MODE_OFB, 16, "ciphers/SEED/seed-ofb.txt", nullptr},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Published, CipherVectors, testing::ValuesIn(kFiles), FileName);
