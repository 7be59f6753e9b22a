// Throughput of the library's ciphers and hashes beside OpenSSL's EVP, at 16, 1,024 and
// 16,384-byte buffers, plus the SSL library's pattern: one one-shot call per 16 KB record
// with the key set up each time.
#include "KorvanCrypto.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Suite {
    const char *name;
    int cipherId;  // 0 for a hash
    int hashId;
    const char *openssl;
    unsigned keyLen;
    int mode;
    bool decrypt = false;
    bool record = true;  // also the one-shot pattern of the SSL library
};

const Suite kSuites[] = {
    {"SEED-CBC", BN_CIPHER_SEED, 0, "SEED-CBC", 16, BN_MODE_CBC},
    {"RC4", BN_CIPHER_RC4, 0, "RC4", 16, BN_MODE_ECB},
    {"3DES-CBC", BN_CIPHER_TDES, 0, "DES-EDE3-CBC", 24, BN_MODE_CBC},
    {"ARIA-128-CBC", BN_CIPHER_ARIA, 0, "ARIA-128-CBC", 16, BN_MODE_CBC},
    {"AES-128-CBC", BN_CIPHER_AES, 0, "AES-128-CBC", 16, BN_MODE_CBC},
    {"AES-128-CBC-decrypt", BN_CIPHER_AES, 0, "AES-128-CBC", 16, BN_MODE_CBC, true, false},
    {"AES-128-CTR", BN_CIPHER_AES, 0, "AES-128-CTR", 16, BN_MODE_CTR, false, false},
    {"MD5", 0, BN_HASH_MD5, "MD5", 0, 0},
    {"SHA-1", 0, BN_HASH_SHA1, "SHA1", 0, 0},
    {"SHA-224", 0, BN_HASH_SHA224, "SHA224", 0, 0},
    {"SHA-256", 0, BN_HASH_SHA256, "SHA256", 0, 0},
    {"SHA-384", 0, BN_HASH_SHA384, "SHA384", 0, 0},
    {"SHA-512", 0, BN_HASH_SHA512, "SHA512", 0, 0},
};

const unsigned char kKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

CipherParams Params(const Suite &s) {
    CipherParams p{};
    p.mode = s.mode;
    p.padding = BN_PAD_NONE;
    p.ivLen = s.cipherId == BN_CIPHER_TDES ? 8 : 16;
    return p;
}

// Streaming: one context, updates of the buffer size.
void Ours(benchmark::State &state, const Suite *s) {
    size_t size = size_t(state.range(0));
    std::vector<unsigned char> in(size, 0x5a), out(size + 32);
    if (s->cipherId) {
        CipherContext ctx;
        CipherParams p = Params(*s);
        auto init = s->decrypt ? BN_Cipher_Decrypt_Init : BN_Cipher_Encrypt_Init;
        auto update = s->decrypt ? BN_Cipher_Decrypt_Update : BN_Cipher_Encrypt_Update;
        init(&ctx, kKey, s->keyLen, s->cipherId, &p);
        unsigned n = 0;
        for (auto _ : state) {
            update(&ctx, out.data(), &n, in.data(), unsigned(size));
            benchmark::DoNotOptimize(out.data());
        }
    } else {
        HashContext ctx;
        BN_Hash_Init(&ctx, s->hashId);
        for (auto _ : state) {
            BN_Hash_Update(&ctx, in.data(), int(size));
            benchmark::DoNotOptimize(&ctx);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void Openssl(benchmark::State &state, const Suite *s) {
    size_t size = size_t(state.range(0));
    std::vector<unsigned char> in(size, 0x5a), out(size + 32);
    unsigned char iv[16] = {};
    if (s->cipherId) {
        EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, s->openssl, nullptr);
        EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
        EVP_CipherInit_ex2(ctx, cipher, kKey, iv, s->decrypt ? 0 : 1, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        int n = 0;
        for (auto _ : state) {
            EVP_CipherUpdate(ctx, out.data(), &n, in.data(), int(size));
            benchmark::DoNotOptimize(out.data());
        }
        EVP_CIPHER_CTX_free(ctx);
        EVP_CIPHER_free(cipher);
    } else {
        EVP_MD *md = EVP_MD_fetch(nullptr, s->openssl, nullptr);
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestInit_ex2(ctx, md, nullptr);
        for (auto _ : state) {
            EVP_DigestUpdate(ctx, in.data(), size);
            benchmark::DoNotOptimize(ctx);
        }
        EVP_MD_CTX_free(ctx);
        EVP_MD_free(md);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

// The SSL record pattern: a one-shot call per 16 KB record, key set-up included.
void OursRecord(benchmark::State &state, const Suite *s) {
    std::vector<unsigned char> in(16384, 0x5a), out(16384 + 32);
    CipherParams p = Params(*s);
    unsigned n = 0;
    for (auto _ : state) {
        if (s->cipherId == BN_CIPHER_RC4) {
            BN_RC4(out.data(), &n, in.data(), 16384, kKey, 16);
        } else {
            BN_Cipher_Encrypt(out.data(), &n, in.data(), 16384, kKey, s->keyLen, s->cipherId, &p);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
}

void OpensslRecord(benchmark::State &state, const Suite *s) {
    std::vector<unsigned char> in(16384, 0x5a), out(16384 + 32);
    unsigned char iv[16] = {};
    EVP_CIPHER *cipher = EVP_CIPHER_fetch(nullptr, s->openssl, nullptr);
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0;
    for (auto _ : state) {
        EVP_EncryptInit_ex2(ctx, cipher, kKey, iv, nullptr);
        EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), 16384);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    state.SetBytesProcessed(int64_t(state.iterations()) * 16384);
}

}  // namespace

int main(int argc, char **argv) {
    OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER_load(nullptr, "default");
    for (const Suite &s : kSuites) {
        std::string name = s.name;
        benchmark::RegisterBenchmark(("korvan/" + name).c_str(), Ours, &s)
            ->Arg(16)
            ->Arg(1024)
            ->Arg(16384);
        benchmark::RegisterBenchmark(("openssl/" + name).c_str(), Openssl, &s)
            ->Arg(16)
            ->Arg(1024)
            ->Arg(16384);
        if (s.cipherId && s.record) {
            benchmark::RegisterBenchmark(("korvan/" + name + "/record").c_str(), OursRecord, &s);
            benchmark::RegisterBenchmark(("openssl/" + name + "/record").c_str(), OpensslRecord, &s);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
