// Certificates decoded and freed per second over the Mozilla roots, side by side in one run:
// this library's KVL_ASN_DecodePDU + KVL_ASN_FreePDU against
//   - OpenSSL's d2i_X509 + X509_free, which also sets up the public key through its
//     provider decoders, caches the extensions and builds canonical names, and
//   - OpenSSL's template decoder on the same structure and nothing more (the like-for-like
//     figure): the certificate's own ASN.1 as templates below, with the names as plain
//     sequences of attribute sets and the key as an algorithm and a bit string, as ours
//     decodes them.
// The three take turns (../bench_rate.h). Built in native-release; tools/bench runs it. One line
// per figure: "name ours openssl".
#include <openssl/asn1t.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "KorvanASN.h"
#include "../bench_rate.h"
#include "test_files.h"

// The certificate structure of RFC 5280 as OpenSSL templates, without callbacks: a name is
// a sequence of sets of attributes, the key an algorithm and a bit string.
struct PlainAttribute {
    ASN1_OBJECT *type;
    ASN1_TYPE *value;
};
struct PlainKeyInfo {
    X509_ALGOR *algorithm;
    ASN1_BIT_STRING *key;
};
struct PlainTbs {
    ASN1_INTEGER *version;
    ASN1_INTEGER *serial;
    X509_ALGOR *signature;
    ASN1_VALUE *issuer;
    X509_VAL *validity;
    ASN1_VALUE *subject;
    PlainKeyInfo *key;
    ASN1_BIT_STRING *issuerUid;
    ASN1_BIT_STRING *subjectUid;
    STACK_OF(X509_EXTENSION) * extensions;
};
struct PlainCertificate {
    PlainTbs *tbs;
    X509_ALGOR *algorithm;
    ASN1_BIT_STRING *signature;
};

// clang-format off
ASN1_SEQUENCE(PlainAttribute) = {
    ASN1_SIMPLE(PlainAttribute, type, ASN1_OBJECT),
    ASN1_SIMPLE(PlainAttribute, value, ASN1_ANY),
} ASN1_SEQUENCE_END(PlainAttribute)

ASN1_ITEM_TEMPLATE(PlainRdn) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SET_OF, 0, PlainRdn, PlainAttribute)
ASN1_ITEM_TEMPLATE_END(PlainRdn)

ASN1_ITEM_TEMPLATE(PlainName) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, PlainName, PlainRdn)
ASN1_ITEM_TEMPLATE_END(PlainName)

ASN1_SEQUENCE(PlainKeyInfo) = {
    ASN1_SIMPLE(PlainKeyInfo, algorithm, X509_ALGOR),
    ASN1_SIMPLE(PlainKeyInfo, key, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(PlainKeyInfo)

ASN1_SEQUENCE(PlainTbs) = {
    ASN1_EXP_OPT(PlainTbs, version, ASN1_INTEGER, 0),
    ASN1_SIMPLE(PlainTbs, serial, ASN1_INTEGER),
    ASN1_SIMPLE(PlainTbs, signature, X509_ALGOR),
    ASN1_SIMPLE(PlainTbs, issuer, PlainName),
    ASN1_SIMPLE(PlainTbs, validity, X509_VAL),
    ASN1_SIMPLE(PlainTbs, subject, PlainName),
    ASN1_SIMPLE(PlainTbs, key, PlainKeyInfo),
    ASN1_IMP_OPT(PlainTbs, issuerUid, ASN1_BIT_STRING, 1),
    ASN1_IMP_OPT(PlainTbs, subjectUid, ASN1_BIT_STRING, 2),
    ASN1_EXP_SEQUENCE_OF_OPT(PlainTbs, extensions, X509_EXTENSION, 3),
} ASN1_SEQUENCE_END(PlainTbs)

ASN1_SEQUENCE(PlainCertificate) = {
    ASN1_SIMPLE(PlainCertificate, tbs, PlainTbs),
    ASN1_SIMPLE(PlainCertificate, algorithm, X509_ALGOR),
    ASN1_SIMPLE(PlainCertificate, signature, ASN1_BIT_STRING),
} ASN1_SEQUENCE_END(PlainCertificate)
    // clang-format on

    int main() {
    std::vector<std::filesystem::path> paths;
    for (const auto &e : std::filesystem::directory_iterator(testfiles::kMozilla)) paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    std::vector<testfiles::Bytes> certs;
    for (const auto &p : paths) certs.push_back(testfiles::der_of(p, "CERTIFICATE"));

    auto ours = [&](size_t i) {
        const testfiles::Bytes &der = certs[i];
        BIN in{static_cast<int>(der.size()), const_cast<unsigned char *>(der.data())};
        void *value = nullptr;
        if (KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE) != 0) std::abort();
        KVL_ASN_FreePDU(value, KVL_ASN_PDU_CERTIFICATE);
    };
    auto x509 = [&](size_t i) {
        const testfiles::Bytes &der = certs[i];
        const unsigned char *p = der.data();
        X509 *x = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        if (!x) std::abort();
        X509_free(x);
    };
    auto plain = [&](size_t i) {
        const testfiles::Bytes &der = certs[i];
        const unsigned char *p = der.data();
        ASN1_VALUE *value = ASN1_item_d2i(nullptr, &p, static_cast<long>(der.size()), ASN1_ITEM_rptr(PlainCertificate));
        if (!value) std::abort();
        ASN1_item_free(value, ASN1_ITEM_rptr(PlainCertificate));
    };
    const auto [korvan, openssl, templates] = best_rates(certs.size(), ours, x509, plain);
    std::fprintf(stderr, "%zu Mozilla roots, decoded and freed per second\n", certs.size());
    std::printf("cert_decode_vs_d2i_X509 %.0f %.0f\n", korvan, openssl);
    std::printf("cert_decode_vs_template_decoder %.0f %.0f\n", korvan, templates);
    return 0;
}
