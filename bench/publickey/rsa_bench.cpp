// RSA speed beside OpenSSL in the same process: private (CRT) and public operations per
// second for 1024 and 2048 bits on the same key, PKCS#1 v1.5 over a 36-byte digest as the
// SSL library signs it, and 1024-bit key generation (median and 95th percentile of 50 runs).
// The two libraries take turns in short slices timed by the thread's processor time, and
// each keeps its best slice, so a busy machine weighs on both alike. Run it once as it is and once with
// OPENSSL_ia32cap=:0 for OpenSSL's figure without its extended-instruction paths (ours does not read that variable).
// One line per figure: "name ours openssl", read by tools/bench.
#include "KorvanBigInt.h"

#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <time.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// This thread's processor time: on a shared machine the wall clock also counts the time
// other processes hold the processor.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Operations per processor second over one slice of about 20 ms.
double slice_rate(const std::function<void()> &op) {
    int count = 0;
    const double start = thread_seconds();
    do {
        for (int i = 0; i < 5; ++i) op();
        count += 5;
    } while (thread_seconds() - start < 0.02);
    return count / (thread_seconds() - start);
}

// The best slice of each of two operations, taking turns.
std::pair<double, double> best_rates(const std::function<void()> &ours, const std::function<void()> &theirs) {
    double a = 0, b = 0;
    for (int round = 0; round < 40; ++round) {
        a = std::max(a, slice_rate(ours));
        b = std::max(b, slice_rate(theirs));
    }
    return {a, b};
}

void fail(const char *what) {
    std::fprintf(stderr, "rsa_bench: %s\n", what);
    std::exit(1);
}

struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;

// OpenSSL's context for raw PKCS#1 v1.5 signing or verifying (no digest set: the data is
// padded as it stands, as with our hash id -1).
PkeyCtx openssl_context(EVP_PKEY *key, bool sign) {
    PkeyCtx ctx(EVP_PKEY_CTX_new(key, nullptr));
    if (!ctx || (sign ? EVP_PKEY_sign_init(ctx.get()) : EVP_PKEY_verify_init(ctx.get())) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0)
        fail("OpenSSL context");
    return ctx;
}

void speed(int bits) {
    RsaPrivateKey *priv = BN_RSA_PrivateKey_New();
    RsaPublicKey *pub = BN_RSA_PublicKey_New();
    if (BN_RSA_GenerateKey(priv, pub, bits / 8, 0)) fail("key generation");
    std::vector<uint8_t> der(4096);
    int derLen = 0;
    if (BN_PKCS1_PrivateKey_Encode(der.data(), &derLen, priv)) fail("key encoding");
    const uint8_t *p = der.data();
    EVP_PKEY *key = d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, derLen);
    if (!key) fail("OpenSSL cannot read the key");
    PkeyCtx signer = openssl_context(key, true), verifier = openssl_context(key, false);

    const unsigned char digest[36] = {1, 2, 3};
    unsigned char sig[512], theirSig[512];
    int len = 0;
    size_t theirLen = sizeof theirSig;
    if (BN_PKCS1_V15_Sign(sig, &len, -1, digest, 36, priv)) fail("our signature");
    if (EVP_PKEY_sign(signer.get(), theirSig, &theirLen, digest, 36) <= 0) fail("OpenSSL's signature");
    if (size_t(len) != theirLen || !std::equal(sig, sig + len, theirSig)) fail("the signatures differ");

    const auto [oursPrivate, theirsPrivate] = best_rates([&] { BN_PKCS1_V15_Sign(sig, &len, -1, digest, 36, priv); },
                                                         [&] {
                                                             size_t n = sizeof theirSig;
                                                             EVP_PKEY_sign(signer.get(), theirSig, &n, digest, 36);
                                                         });
    const auto [oursPublic, theirsPublic] = best_rates(
        [&] {
            if (BN_PKCS1_V15_Verify(sig, len, -1, digest, 36, pub)) fail("our verification");
        },
        [&] {
            if (EVP_PKEY_verify(verifier.get(), sig, size_t(len), digest, 36) != 1) fail("OpenSSL's verification");
        });
    std::printf("rsa%d_private %.0f %.0f\nrsa%d_public %.0f %.0f\n", bits, oursPrivate, theirsPrivate, bits, oursPublic,
                theirsPublic);
    EVP_PKEY_free(key);
    BN_RSA_PrivateKey_Free(priv);
    BN_RSA_PublicKey_Free(pub);
}

void keygen(int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        RsaPrivateKey *priv = BN_RSA_PrivateKey_New();
        RsaPublicKey *pub = BN_RSA_PublicKey_New();
        auto start = Clock::now();
        BN_RSA_GenerateKey(priv, pub, 128, 0);
        ms.push_back(seconds_since(start) * 1000);
        BN_RSA_PrivateKey_Free(priv);
        BN_RSA_PublicKey_Free(pub);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("keygen1024_median_ms %.1f -\nkeygen1024_p95_ms %.1f -\n", ms[ms.size() / 2],
                ms[(ms.size() * 95) / 100 - 1]);
}

}  // namespace

int main(int argc, char **argv) {
    const bool withKeygen = !(argc > 1 && std::string_view(argv[1]) == "--no-keygen");
    speed(1024);
    speed(2048);
    if (withKeygen) keygen(50);
    return 0;
}
