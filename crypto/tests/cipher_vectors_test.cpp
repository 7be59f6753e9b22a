// The published known-answer and multi-block vectors through the cipher interface (one
// call, and streamed in random pieces) and through the members' own one-shot calls.
#include "KorvanCrypto.h"
#include "streamed_cipher.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace korvan::test;

namespace {

// A member's one-shot call for one mode: (out, &outLen, in, inLen, key, keyLen, iv, direction).
using OneShot = int (*)(uint8_t *, unsigned *, const uint8_t *, unsigned, const uint8_t *, unsigned, uint8_t *, int);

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
            ASSERT_EQ(call(out.data(), &outLen, in.data(), unsigned(in.size()), key.data(), unsigned(key.size()),
                           f.cipherId, &p),
                      0)
                << where;
            out.resize(outLen);
            ASSERT_EQ(ToHex(out), ToHex(want)) << where << (encrypt ? " encrypt" : " decrypt");
            ASSERT_EQ(ToHex(Streamed(encrypt, key, f.cipherId, p, in, rng, 40)), ToHex(want)) << where << " streamed";
            if (f.oneShot) {
                Bytes oneShotOut(in.size());
                uint8_t iv[32];
                std::memcpy(iv, p.iv, sizeof iv);
                unsigned n = 0;
                ASSERT_EQ(f.oneShot(oneShotOut.data(), &n, in.data(), unsigned(in.size()), key.data(),
                                    unsigned(key.size()), iv, encrypt ? BN_ENCRYPT : BN_DECRYPT),
                          0)
                    << where;
                EXPECT_EQ(n, in.size());
                ASSERT_EQ(ToHex(oneShotOut), ToHex(want)) << where << " one-shot";
            }
            ++checked;
        }
    }
    EXPECT_GT(checked, 0u);
}

std::string FileName(const testing::TestParamInfo<CipherFile> &info) {
    return info.param.name;
}

// Adapters from the members' one-shot calls to one shape.
int SeedEcb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *, int d) {
    return BN_SEED_ECB(o, n, i, l, k, d);
}
int SeedCbc(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *iv, int d) {
    return BN_SEED_CBC(o, n, i, l, k, iv, d);
}

int DesEcb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *, int d) {
    return BN_DES_ECB(o, n, i, l, k, d);
}
int DesCbc(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *iv, int d) {
    return BN_DES_CBC(o, n, i, l, k, iv, d);
}
int TdesEcb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *, int d) {
    return BN_TDES_ECB(o, n, i, l, k, kl, d);
}
int TdesCbc(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv, int d) {
    return BN_TDES_CBC(o, n, i, l, k, kl, iv, d);
}
int TdesCfb8(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv, int d) {
    return BN_TDES_CFB(o, n, i, l, k, kl, iv, 1, d);
}
int TdesCfb64(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv,
              int d) {
    return BN_TDES_CFB(o, n, i, l, k, kl, iv, 8, d);
}
int TdesOfb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv, int) {
    return BN_TDES_OFB(o, n, i, l, k, kl, iv, 8);
}

extern const CipherFile kFiles[4];

int AesEcb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *, int d) {
    return BN_AES_ECB(o, n, i, l, k, kl, d);
}
int AesCbc(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv, int d) {
    return BN_AES_CBC(o, n, i, l, k, kl, iv, d);
}
int AesCfb8(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv, int d) {
    return BN_AES_CFB(o, n, i, l, k, kl, iv, 1, d);
}
int AesCfb128(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv,
              int d) {
    return BN_AES_CFB(o, n, i, l, k, kl, iv, 16, d);
}
int AesOfb(uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv, int d) {
    return BN_AES_OFB(o, n, i, l, k, kl, iv, 16, d);
}

std::vector<CipherFile> AllFiles() {
    std::vector<CipherFile> files(std::begin(kFiles), std::end(kFiles));
    for (const char *kat : {"invperm", "permop", "subtab", "varkey", "vartext"}) {
        files.push_back({std::string("DesEcb_") + kat, BN_CIPHER_DES, BN_MODE_ECB, 0,
                         std::string("ciphers/3DES/ECB/TECB") + kat + ".rsp", DesEcb});
        files.push_back({std::string("DesCbc_") + kat, BN_CIPHER_DES, BN_MODE_CBC, 0,
                         std::string("ciphers/3DES/CBC/TCBC") + kat + ".rsp", DesCbc});
    }
    for (int n = 1; n <= 3; ++n) {
        std::string k = std::to_string(n);
        files.push_back(
            {"TdesEcbMmt" + k, BN_CIPHER_TDES, BN_MODE_ECB, 0, "ciphers/3DES/ECB/TECBMMT" + k + ".rsp", TdesEcb});
        files.push_back(
            {"TdesCbcMmt" + k, BN_CIPHER_TDES, BN_MODE_CBC, 0, "ciphers/3DES/CBC/TCBCMMT" + k + ".rsp", TdesCbc});
        files.push_back(
            {"TdesCfb8Mmt" + k, BN_CIPHER_TDES, BN_MODE_CFB, 1, "ciphers/3DES/CFB/TCFB8MMT" + k + ".rsp", TdesCfb8});
        files.push_back(
            {"TdesCfb64Mmt" + k, BN_CIPHER_TDES, BN_MODE_CFB, 8, "ciphers/3DES/CFB/TCFB64MMT" + k + ".rsp", TdesCfb64});
        files.push_back(
            {"TdesOfbMmt" + k, BN_CIPHER_TDES, BN_MODE_OFB, 8, "ciphers/3DES/OFB/TOFBMMT" + k + ".rsp", TdesOfb});
    }
    struct AesMode {
        const char *folder, *prefix;
        int mode;
        unsigned feedback;
        OneShot oneShot;
    };
    const AesMode aesModes[] = {{"ECB", "ECB", BN_MODE_ECB, 0, AesEcb},
                                {"CBC", "CBC", BN_MODE_CBC, 0, AesCbc},
                                {"OFB", "OFB", BN_MODE_OFB, 16, AesOfb},
                                {"CFB", "CFB8", BN_MODE_CFB, 1, AesCfb8},
                                {"CFB", "CFB128", BN_MODE_CFB, 16, AesCfb128}};
    for (const AesMode &m : aesModes)
        for (const char *kind : {"GFSbox", "KeySbox", "MMT", "VarKey", "VarTxt"})
            for (const char *bits : {"128", "192", "256"})
                files.push_back({std::string("Aes") + m.prefix + kind + bits, BN_CIPHER_AES, m.mode, m.feedback,
                                 std::string("ciphers/AES/") + m.folder + "/" + m.prefix + kind + bits + ".rsp",
                                 m.oneShot});
    for (const char *bits : {"128", "192", "256"})
        files.push_back({std::string("AesCtr") + bits, BN_CIPHER_AES, BN_MODE_CTR, 0,
                         std::string("ciphers/AES/CTR/aes-") + bits + "-ctr.txt", nullptr});
    files.push_back({"AriaEcbRfc5794", BN_CIPHER_ARIA, BN_MODE_ECB, 0, "data/aria-rfc5794.txt", nullptr});
    const std::pair<const char *, std::pair<int, unsigned>> ariaModes[] = {{"cbc", {BN_MODE_CBC, 0}},
                                                                           {"cfb128", {BN_MODE_CFB, 16}},
                                                                           {"cfb8", {BN_MODE_CFB, 1}},
                                                                           {"ofb", {BN_MODE_OFB, 16}},
                                                                           {"ctr", {BN_MODE_CTR, 0}}};
    for (const auto &[name, mode] : ariaModes)
        files.push_back({std::string("AriaOpenssl_") + name, BN_CIPHER_ARIA, mode.first, mode.second,
                         std::string("data/aria-") + name + ".txt", nullptr});
    return files;
}

const CipherFile kFiles[4] = {
    {"SeedEcbRfc4269", BN_CIPHER_SEED, BN_MODE_ECB, 0, "ciphers/SEED/rfc-4269.txt", SeedEcb},
    {"SeedCbcRfc4196", BN_CIPHER_SEED, BN_MODE_CBC, 0, "ciphers/SEED/rfc-4196.txt", SeedCbc},
    {"SeedCfb", BN_CIPHER_SEED, BN_MODE_CFB, 16, "ciphers/SEED/seed-cfb.txt", nullptr},
    {"SeedOfb", BN_CIPHER_SEED, BN_MODE_OFB, 16, "ciphers/SEED/seed-ofb.txt", nullptr},
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Published, CipherVectors, testing::ValuesIn(AllFiles()), FileName);

// RFC 6229 keystream at offsets up to 4,096: through BN_RC4 and through a context fed
// in uneven pieces.
TEST(Rc4Vectors, KeystreamAtEveryOffset) {
    size_t checked = 0;
    for (const char *bits : {"40", "56", "64", "80", "128", "192", "256"}) {
        auto records = ReadPublished(std::string("ciphers/ARC4/rfc-6229-") + bits + ".txt");
        ASSERT_FALSE(records.empty()) << bits;
        for (const auto &r : records) {
            const Bytes key = r.Data("KEY"), want = r.Data("CIPHERTEXT");
            const size_t offset = size_t(r.Number("OFFSET"));
            Bytes zeros(offset + want.size()), out(zeros.size());
            unsigned n = 0;
            ASSERT_EQ(BN_RC4(out.data(), &n, zeros.data(), unsigned(zeros.size()), key.data(), unsigned(key.size())),
                      0);
            ASSERT_EQ(n, zeros.size());
            EXPECT_EQ(ToHex(Bytes(out.begin() + long(offset), out.end())), ToHex(want)) << bits << " offset " << offset;

            CipherContext ctx{};
            CipherParams unused{};
            ASSERT_EQ(BN_Cipher_Decrypt_Init(&ctx, key.data(), unsigned(key.size()), BN_CIPHER_RC4, &unused), 0);
            Bytes streamed(zeros.size());
            for (size_t at = 0, piece = 1; at < zeros.size(); at += piece, piece = piece * 3 % 97 + 1) {
                piece = std::min(piece, zeros.size() - at);
                ASSERT_EQ(BN_Cipher_Decrypt_Update(&ctx, streamed.data() + at, &n, zeros.data() + at, unsigned(piece)),
                          0);
                ASSERT_EQ(n, piece);
            }
            EXPECT_EQ(streamed, out);
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);
}
