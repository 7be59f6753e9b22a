// Certificates encoded per second over the Mozilla roots: this library's
// KVL_ASN_EncodePDU (DER, the whole certificate) against OpenSSL re-encoding
// the TBSCertificate (i2d_re_X509_tbs) and writing the certificate (i2d_X509),
// on the same decoded certificates, side by side in one run, taking turns (../bench_rate.h).
// Built in native-release; tools/bench runs it. One line: "name ours openssl".
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "KorvanASN.h"
#include "../bench_rate.h"
#include "../decoder/test_files.h"

int main() {
    std::vector<std::filesystem::path> paths;
    for (const auto &e : std::filesystem::directory_iterator(testfiles::kMozilla)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<void *> ours;
    std::vector<X509 *> theirs;
    for (const auto &p : paths) {
        testfiles::Bytes der = testfiles::der_of(p, "CERTIFICATE");
        BIN in{static_cast<int>(der.size()), der.data()};
        void *value = nullptr;
        if (KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE) != 0) std::abort();
        ours.push_back(value);
        const unsigned char *q = der.data();
        X509 *x = d2i_X509(nullptr, &q, static_cast<long>(der.size()));
        if (!x) std::abort();
        theirs.push_back(x);
    }
    auto encode = [&](size_t i) {
        BIN out{0, nullptr};
        if (KVL_ASN_EncodePDU(&out, ours[i], KVL_ASN_PDU_CERTIFICATE) != 0) std::abort();
        KVL_free(out.data);
    };
    auto reencode = [&](size_t i) {
        unsigned char *tbs = nullptr, *cert = nullptr;
        if (i2d_re_X509_tbs(theirs[i], &tbs) <= 0 || i2d_X509(theirs[i], &cert) <= 0) std::abort();
        OPENSSL_free(tbs);
        OPENSSL_free(cert);
    };
    const auto [korvan, openssl] = best_rates(ours.size(), encode, reencode);
    std::fprintf(stderr, "%zu Mozilla roots, encoded per second\n", ours.size());
    std::printf("cert_encode_vs_i2d_re_X509_tbs %.0f %.0f\n", korvan, openssl);
    for (void *v : ours) KVL_ASN_FreePDU(v, KVL_ASN_PDU_CERTIFICATE);
    for (X509 *x : theirs) X509_free(x);
    return 0;
}
