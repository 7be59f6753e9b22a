// Differential harness against OpenSSL's EVP ciphers (with the legacy provider for DES,
// SEED, RC4, Blowfish, CAST-128 and RC2): random keys, IVs, lengths, modes, paddings and
// split points; the one-shot call and the streaming calls must both equal OpenSSL's result,
// and decrypt it back.
#include "KorvanCrypto.h"
#include "streamed_cipher.h"
#include "vectors.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <map>
#include <random>
#include <string>

using namespace korvan::test;

namespace {

// The providers and the ciphers fetched from them, once per process.
struct OpensslCiphers {
    OpensslCiphers() {
        legacy = OSSL_PROVIDER_load(nullptr, "legacy");
        base = OSSL_PROVIDER_load(nullptr, "default");
    }
    ~OpensslCiphers() {
        for (auto &[name, cipher] : fetched) EVP_CIPHER_free(cipher);
        if (legacy) OSSL_PROVIDER_unload(legacy);
        if (base) OSSL_PROVIDER_unload(base);
    }
    EVP_CIPHER *Fetch(const std::string &name) {
        auto [it, added] = fetched.emplace(name, nullptr);
        if (added) it->second = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
        return it->second;
    }
    OSSL_PROVIDER *legacy, *base;
    std::map<std::string, EVP_CIPHER *> fetched;
};

OpensslCiphers &Openssl() {
    static OpensslCiphers ciphers;
    return ciphers;
}

// OpenSSL's name for a cipher, key length and mode ("" when it has none).
std::string OpensslName(int id, size_t keyLen, const char *mode) {
    std::string m = mode;
    switch (id) {
    case BN_CIPHER_AES:
        return "AES-" + std::to_string(keyLen * 8) + "-" + m;
    case BN_CIPHER_ARIA:
        return "ARIA-" + std::to_string(keyLen * 8) + "-" + m;
    case BN_CIPHER_SEED:
        return m == "CTR" ? "" : "SEED-" + m;
    case BN_CIPHER_DES:
        return m == "CTR" ? "" : "DES-" + m;
    case BN_CIPHER_TDES:
        return m == "CTR" ? "" : (m == "ECB" ? std::string("DES-EDE3") : "DES-EDE3-" + m);
    case BN_CIPHER_BLOWFISH:
        return m == "CTR" ? "" : "BF-" + m;
    case BN_CIPHER_CAST128:
        return m == "CTR" ? "" : "CAST5-" + m;
    case BN_CIPHER_RC2:
        return m == "CTR" ? "" : "RC2-" + m;
    default:
        return "";
    }
}

// Variable-length keys are set at their own length; rc2Bits (when not negative) is RC2's
// effective key size.
Bytes Evp(const std::string &name, bool encrypt, const Bytes &key, const uint8_t *iv, const Bytes &in,
          int rc2Bits = -1) {
    EVP_CIPHER *cipher = Openssl().Fetch(name);
    EXPECT_NE(cipher, nullptr) << name;
    if (!cipher) return {};
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr);
    EXPECT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())), 1) << name << " key " << key.size();
    if (rc2Bits >= 0) {
        size_t bits = size_t(rc2Bits);
        const OSSL_PARAM params[] = {OSSL_PARAM_construct_size_t("keybits", &bits), OSSL_PARAM_construct_end()};
        EXPECT_EQ(EVP_CIPHER_CTX_set_params(ctx, params), 1);
    }
    EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv, encrypt ? 1 : 0, nullptr);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    Bytes out(in.size() + 64);
    int n = 0, f = 0;
    EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(in.size()));
    EVP_CipherFinal_ex(ctx, out.data() + n, &f);
    out.resize(size_t(n + f));
    EVP_CIPHER_CTX_free(ctx);
    return out;
}

// The ciphers OpenSSL runs in CFB with 1-byte segments itself.
bool HasCfb8(int id) {
    return id == BN_CIPHER_AES || id == BN_CIPHER_ARIA || id == BN_CIPHER_DES || id == BN_CIPHER_TDES;
}

// CFB and OFB with any segment size, from OpenSSL's single-block encryption.
Bytes FeedbackReference(int id, const Bytes &key, const uint8_t *ivIn, size_t block, size_t seg, bool ofb,
                        const Bytes &in, int rc2Bits) {
    std::string ecb = OpensslName(id, key.size(), "ECB");
    Bytes reg(ivIn, ivIn + block), out(in.size());
    for (size_t at = 0; at < in.size(); at += seg) {
        Bytes ks = Evp(ecb, true, key, nullptr, reg, rc2Bits);
        for (size_t i = 0; i < seg; ++i) out[at + i] = in[at + i] ^ ks[i];
        reg.erase(reg.begin(), reg.begin() + long(seg));
        reg.insert(reg.end(), ofb ? ks.begin() : out.begin() + long(at),
                   ofb ? ks.begin() + long(seg) : out.begin() + long(at + seg));
    }
    return out;
}

// The final pads the bytes still pending (less than one segment) up to one block.
Bytes Pad(Bytes data, size_t block, int padding, size_t segment) {
    size_t fill = block - data.size() % segment;
    if (padding == BN_PAD_ZERO) data.insert(data.end(), fill, 0);
    if (padding == BN_PAD_ONE_ZEROS) {
        data.push_back(0x80);
        data.insert(data.end(), fill - 1, 0);
    }
    if (padding == BN_PAD_PKCS5) data.insert(data.end(), fill, uint8_t(fill));
    return data;
}

struct Target {
    int id;
    int cases;
};

class OpensslDifferential : public testing::TestWithParam<Target> {};

TEST_P(OpensslDifferential, RandomCasesMatch) {
    const int id = GetParam().id;
    CipherInfo info{};
    ASSERT_EQ(BN_Cipher_GetInfo(&info, id), 0);
    const size_t block = size_t(info.blockSize);
    std::mt19937 rng(unsigned(id) * 7919u);
    auto random = [&](size_t n) {
        Bytes b(n);
        for (auto &x : b) x = uint8_t(rng());
        return b;
    };
    for (int c = 0; c < GetParam().cases; ++c) {
        // Blowfish, CAST-128 and RC2 take keys past the lengths they use.
        size_t keyLen = id == BN_CIPHER_AES || id == BN_CIPHER_ARIA ? 16 + 8 * (rng() % 3)
                        : id == BN_CIPHER_TDES                      ? 24
                        : id == BN_CIPHER_DES                       ? 8
                        : id == BN_CIPHER_BLOWFISH                  ? 4 + rng() % 97
                        : id == BN_CIPHER_CAST128                   ? 5 + rng() % 16
                        : id == BN_CIPHER_RC2                       ? 1 + rng() % 140
                                                                    : 16;
        Bytes key = random(keyLen);
        // Mostly short messages (every split and padding case), a quarter up to 300 bytes.
        const size_t len = rng() % 4 == 0 ? rng() % 300 : rng() % 70;
        Bytes plain = random(len);
        CipherParams p{};
        // RC2's effective key bits: 0 and anything above 1024 mean 1024 on both sides.
        if (id == BN_CIPHER_RC2) p.cipherParam = int(rng() % 1100);
        const int rc2Bits = id == BN_CIPHER_RC2 ? p.cipherParam : -1;
        Bytes iv = random(block);
        std::memcpy(p.iv, iv.data(), iv.size());
        p.ivLen = unsigned(block);
        Bytes want;
        if (!info.isBlockCipher) {
            p.mode = BN_MODE_ECB;
            want = Evp("RC4", true, key, nullptr, plain);
        } else {
            p.mode = BN_MODE_ECB + int(rng() % 5);
            if (p.mode == BN_MODE_CTR && OpensslName(id, keyLen, "CTR").empty()) p.mode = BN_MODE_CBC;
            p.padding = p.mode == BN_MODE_CTR ? BN_PAD_NONE : BN_PAD_NONE + int(rng() % 4);
            p.feedback = unsigned(block);
            if (p.mode == BN_MODE_CFB || p.mode == BN_MODE_OFB) {
                const unsigned divisors[] = {1, 2, 4, 8, 16};
                p.feedback =
                    p.padding == BN_PAD_NONE ? 1 + unsigned(rng() % block) : divisors[rng() % (block == 8 ? 4 : 5)];
            }
            Bytes input = plain;
            const size_t unit = p.mode == BN_MODE_CFB || p.mode == BN_MODE_OFB ? p.feedback : block;
            if (p.padding == BN_PAD_NONE && p.mode != BN_MODE_CTR) input.resize(len / unit * unit);
            if (p.padding != BN_PAD_NONE) input = Pad(input, block, p.padding, unit);
            plain.resize(p.padding == BN_PAD_NONE && p.mode != BN_MODE_CTR ? len / unit * unit : len);
            const char *names[] = {"", "ECB", "CBC", "CFB", "OFB", "CTR"};
            const bool cfb8 = p.mode == BN_MODE_CFB && p.feedback == 1 && HasCfb8(id);
            if ((p.mode == BN_MODE_CFB || p.mode == BN_MODE_OFB) && p.feedback != block && !cfb8)
                want = FeedbackReference(id, key, iv.data(), block, p.feedback, p.mode == BN_MODE_OFB, input, rc2Bits);
            else
                want =
                    Evp(OpensslName(id, keyLen, cfb8 ? "CFB8" : names[p.mode]), true, key, iv.data(), input, rc2Bits);
        }
        const std::string where = "case " + std::to_string(c) + " mode " + std::to_string(p.mode) + " pad " +
                                  std::to_string(p.padding) + " fb " + std::to_string(p.feedback) + " len " +
                                  std::to_string(len);
        Bytes out(plain.size() + 64);
        unsigned n = 0;
        ASSERT_EQ(BN_Cipher_Encrypt(out.data(), &n, plain.empty() ? key.data() : plain.data(), unsigned(plain.size()),
                                    key.data(), unsigned(keyLen), id, &p),
                  0)
            << where;
        out.resize(n);
        ASSERT_EQ(ToHex(out), ToHex(want)) << where;
        ASSERT_EQ(ToHex(Streamed(true, key, id, p, plain, rng, 50)), ToHex(want)) << where << " streamed";
        unsigned padLen = 0;
        Bytes back = Streamed(false, key, id, p, want, rng, 50, &padLen);
        back.resize(back.size() - padLen);
        Bytes expectBack = plain;
        if (p.padding == BN_PAD_ZERO)
            expectBack =
                Pad(plain, block, BN_PAD_ZERO, p.mode == BN_MODE_CFB || p.mode == BN_MODE_OFB ? p.feedback : block);
        ASSERT_EQ(ToHex(back), ToHex(expectBack)) << where << " decrypted";
    }
}

std::string TargetName(const testing::TestParamInfo<Target> &info) {
    return "Id" + std::to_string(info.param.id);
}

}  // namespace

// 6 x 17,000 = 102,000 cases, and 3 x 4,000 for the ciphers with variable keys (Blowfish's
// key set-up alone costs 521 block encryptions).
INSTANTIATE_TEST_SUITE_P(Ciphers, OpensslDifferential,
                         testing::Values(Target{BN_CIPHER_AES, 17000}, Target{BN_CIPHER_DES, 17000},
                                         Target{BN_CIPHER_RC4, 17000}, Target{BN_CIPHER_SEED, 17000},
                                         Target{BN_CIPHER_TDES, 17000}, Target{BN_CIPHER_ARIA, 17000},
                                         Target{BN_CIPHER_BLOWFISH, 4000}, Target{BN_CIPHER_CAST128, 4000},
                                         Target{BN_CIPHER_RC2, 4000}),
                         TargetName);
