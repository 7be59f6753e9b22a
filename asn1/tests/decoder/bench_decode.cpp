// Certificates decoded and freed per second over the Mozilla roots: this
// library's KVL_ASN_DecodePDU + KVL_ASN_FreePDU against OpenSSL's d2i_X509 +
// X509_free on the same bytes, side by side in one run.
// Build in native-release (tools/build release); run: KorvanASN_bench_decode
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "KorvanASN.h"
#include "../bench_rate.h"
#include "test_files.h"

int main() {
    std::vector<std::filesystem::path> paths;
    for (const auto &e : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla"))
        paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<testfiles::Bytes> certs;
    for (const auto &p : paths) certs.push_back(testfiles::der_of(p, "CERTIFICATE"));

    double ours = per_second(certs.size(), [&](size_t i) {
        const testfiles::Bytes &der = certs[i];
        BIN in{static_cast<int>(der.size()), const_cast<unsigned char *>(der.data())};
        void *value = nullptr;
        if (KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE) != 0) std::abort();
        KVL_ASN_FreePDU(value, KVL_ASN_PDU_CERTIFICATE);
    });
    double openssl = per_second(certs.size(), [&](size_t i) {
        const testfiles::Bytes &der = certs[i];
        const unsigned char *p = der.data();
        X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        if (!x) std::abort();
        X509_free(x);
    });
    std::printf("%zu Mozilla roots, decoded and freed per second\n", certs.size());
    std::printf("  KorvanASN_v20 KVL_ASN_DecodePDU + KVL_ASN_FreePDU: %10.0f\n", ours);
    std::printf("  OpenSSL d2i_X509 + X509_free:                      %10.0f\n", openssl);
    std::printf("  ratio: %.2f\n", ours / openssl);
    return 0;
}
