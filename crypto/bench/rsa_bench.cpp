// RSA speed: private (CRT) and public operations per second for 1024 and 2048 bits, and
// 1024-bit key generation (median and 95th percentile of 50 runs). One line per figure:
// "name value unit", read by run_rsa_bench.sh.
#include "KorvanBigInt.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs op repeatedly for about a second and returns operations per second.
template <typename Op>
double per_second(Op op) {
    int count = 0;
    auto start = Clock::now();
    do {
        for (int i = 0; i < 10; ++i) op();
        count += 10;
    } while (seconds_since(start) < 1.0);
    return count / seconds_since(start);
}

void speed(int bits) {
    RsaPrivateKey *priv = BN_RSA_PrivateKey_New();
    RsaPublicKey *pub = BN_RSA_PublicKey_New();
    BN_RSA_GenerateKey(priv, pub, bits / 8, 0);
    unsigned char digest[36] = {1, 2, 3}, sig[512];
    int len = 0;
    double signs = per_second([&] { BN_PKCS1_V15_Sign(sig, &len, -1, digest, 36, priv); });
    double verifies = per_second([&] {
        if (BN_PKCS1_V15_Verify(sig, len, -1, digest, 36, pub)) std::printf("verify failed\n");
    });
    std::printf("rsa%d_private %.0f ops/s\nrsa%d_public %.0f ops/s\n", bits, signs, bits, verifies);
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
    std::printf("keygen1024_median %.1f ms\nkeygen1024_p95 %.1f ms\n", ms[ms.size() / 2],
                ms[(ms.size() * 95) / 100 - 1]);
}

}  // namespace

int main() {
    speed(1024);
    speed(2048);
    keygen(50);
    return 0;
}
