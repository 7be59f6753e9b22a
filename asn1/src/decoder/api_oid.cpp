// The OID operations of the API: text conversions, the stored constants and
// the three classifiers over them, and copies in KorvanIO memory.
#include <cstring>

#include "api_frame.h"
#include "asn_errors.h"
#include "asn_oid.h"

namespace {

constexpr unsigned kLastIndex = 360;

struct StoredOid {
    unsigned index;
    const char *bytes;
    uint16_t length;
};

// Contents octets of the stored constants by index; indexes not listed have none.
constexpr StoredOid kStored[] = {
    {0, "\x55\x04\x03", 3},                            // 2.5.4.3 commonName
    {1, "\x55\x04\x06", 3},                            // 2.5.4.6 countryName
    {2, "\x55\x04\x07", 3},                            // 2.5.4.7 localityName
    {3, "\x55\x04\x08", 3},                            // 2.5.4.8 stateOrProvinceName
    {4, "\x55\x04\x0A", 3},                            // 2.5.4.10 organizationName
    {5, "\x55\x04\x0B", 3},                            // 2.5.4.11 organizationalUnitName
    {6, "\x55\x04\x05", 3},                            // 2.5.4.5 serialNumber
    {7, "\x2A\x86\x48\x86\xF7\x0D\x01\x09\x01", 9},    // 1.2.840.113549.1.9.1 emailAddress
    {8, "\x55\x04\x04", 3},                            // 2.5.4.4 surname
    {9, "\x55\x04\x2A", 3},                            // 2.5.4.42 givenName
    {10, "\x55\x04\x0C", 3},                           // 2.5.4.12 title
    {11, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01", 9},   // 1.2.840.113549.1.1.1 rsaEncryption
    {12, "\x2A\x86\x48\xCE\x38\x04\x01", 7},           // 1.2.840.10040.4.1 id-dsa
    {13, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x04", 9},   // 1.2.840.113549.1.1.4 md5WithRSAEncryption
    {18, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x05", 9},   // 1.2.840.113549.1.1.5 sha1WithRSAEncryption
    {19, "\x2A\x86\x48\xCE\x38\x04\x03", 7},           // 1.2.840.10040.4.3 id-dsa-with-sha1
    {20, "\x2A\x86\x48\xCE\x3D\x04\x01", 7},           // 1.2.840.10045.4.1 ecdsa-with-SHA1
    {21, "\x2B\x0E\x03\x02\x1D", 5},                   // 1.3.14.3.2.29 sha1WithRSASignature
    {22, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0B", 9},   // 1.2.840.113549.1.1.11 sha256WithRSAEncryption
    {23, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0C", 9},   // 1.2.840.113549.1.1.12 sha384WithRSAEncryption
    {30, "\x55\x1D\x0E", 3},                           // 2.5.29.14 subjectKeyIdentifier
    {31, "\x55\x1D\x0F", 3},                           // 2.5.29.15 keyUsage
    {32, "\x55\x1D\x11", 3},                           // 2.5.29.17 subjectAltName
    {33, "\x55\x1D\x13", 3},                           // 2.5.29.19 basicConstraints
    {34, "\x55\x1D\x1F", 3},                           // 2.5.29.31 cRLDistributionPoints
    {35, "\x55\x1D\x20", 3},                           // 2.5.29.32 certificatePolicies
    {36, "\x55\x1D\x23", 3},                           // 2.5.29.35 authorityKeyIdentifier
    {37, "\x55\x1D\x25", 3},                           // 2.5.29.37 extKeyUsage
    {38, "\x2B\x06\x01\x05\x05\x07\x01\x01", 8},       // 1.3.6.1.5.5.7.1.1 authorityInfoAccess
    {39, "\x55\x1D\x1E", 3},                           // 2.5.29.30 nameConstraints
    {71, "\x2A\x86\x48\xCE\x3D\x04\x03\x01", 8},       // 1.2.840.10045.4.3.1 ecdsa-with-SHA224
    {72, "\x2A\x86\x48\xCE\x3D\x04\x03\x03", 8},       // 1.2.840.10045.4.3.3 ecdsa-with-SHA384
    {73, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0D", 9},   // 1.2.840.113549.1.1.13 sha512WithRSAEncryption
    {194, "\x2A\x86\x48\xCE\x3D\x02\x01", 7},          // 1.2.840.10045.2.1 id-ecPublicKey
    {195, "\x2A\x86\x48\x86\xF7\x0D\x02\x05", 8},      // 1.2.840.113549.2.5 md5
    {196, "\x2B\x0E\x03\x02\x1A", 5},                  // 1.3.14.3.2.26 sha1
    {197, "\x60\x86\x48\x01\x65\x03\x04\x02\x01", 9},  // 2.16.840.1.101.3.4.2.1 sha256
    {198, "\x60\x86\x48\x01\x65\x03\x04\x02\x02", 9},  // 2.16.840.1.101.3.4.2.2 sha384
    {247, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x02", 9},  // 1.2.840.113549.1.1.2 md2WithRSAEncryption
    {248, "\x2A\x83\x1A\x8C\x9A\x44\x01\x15", 8},      // 1.2.410.200004.1.21 KCDSA
    {249, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x08", 9},  // 1.2.840.113549.1.1.8 id-mgf1
    {250, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x0A", 9},  // 1.2.840.113549.1.1.10 id-RSASSA-PSS
    {251, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x07", 9},  // 1.2.840.113549.1.1.7 id-RSAES-OAEP
    {252, "\x2A\x86\x48\x86\xF7\x0D\x01\x01\x09", 9},  // 1.2.840.113549.1.1.9 id-pSpecified
    {351, "\x2B\x65\x70", 3},                          // 1.3.101.112 id-Ed25519
    {352, "\x2B\x65\x71", 3},                          // 1.3.101.113 id-Ed448
    {353, "\x2B\x65\x6E", 3},                          // 1.3.101.110 id-X25519
    {354, "\x60\x86\x48\x01\x65\x03\x04\x02\x03", 9},  // 2.16.840.1.101.3.4.2.3 sha512
    {355, "\x60\x86\x48\x01\x65\x03\x04\x02\x04", 9},  // 2.16.840.1.101.3.4.2.4 sha224
    {356, "\x60\x86\x48\x01\x65\x03\x04\x02\x06", 9},  // 2.16.840.1.101.3.4.2.6 sha512-256
    {357, "\x2A\x81\x1C\xCF\x55\x01\x83\x75", 8},      // 1.2.156.10197.1.501 SM2-with-SM3
    {360, "\x2A\x81\x1C\xCF\x55\x01\x83\x11", 8},      // 1.2.156.10197.1.401 SM3
};

// The constant that has no index of its own: 1.2.840.10045.4.3.2 ecdsa-with-SHA256.
const AsnOid kUnindexed = {
    8, const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>("\x2A\x86\x48\xCE\x3D\x04\x03\x02"))};

// The stored constants as records, built once.
const AsnOid *const *stored_table() {
    static const AsnOid *const *table = [] {
        static AsnOid records[sizeof kStored / sizeof kStored[0]];
        static const AsnOid *byIndex[kLastIndex + 1] = {};
        for (size_t i = 0; i < sizeof kStored / sizeof kStored[0]; ++i) {
            records[i] = {kStored[i].length,
                          const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>(kStored[i].bytes))};
            byIndex[kStored[i].index] = &records[i];
        }
        return byIndex;
    }();
    return table;
}

// The library's constants: its rules, flags and the PDU numbers of the callers' values.
constexpr int kConstants[9] = {3, 0xA00, 136, 146, 122, 134, 137, 148, 150};

struct ClassRule {
    int index;  // -1: the unindexed constant
    int code;
};

bool same_oid(const AsnOid *a, const AsnOid *b) {
    return a && b && a->length == b->length && (a->length == 0 || std::memcmp(a->bytes, b->bytes, a->length) == 0);
}

template <size_t N>
int classify(AsnContext *ctx, const AsnOid *oid, const ClassRule (&rules)[N]) {
    if (!ctx || !oid) return -1;
    for (const ClassRule &rule : rules) {
        const AsnOid *constant = rule.index < 0 ? &kUnindexed : KVL_ASN_GetOID(static_cast<unsigned>(rule.index));
        if (same_oid(oid, constant)) return rule.code;
    }
    return -1;
}

}  // namespace

extern "C" {

const AsnOid *KVL_ASN_GetOID(unsigned index) {
    return index <= kLastIndex ? stored_table()[index] : nullptr;
}

const void *KVL_ASN_GetConstant(unsigned index) {
    return index < 9 ? &kConstants[index] : nullptr;
}

int KVL_ASN_CompareOID(const AsnOid *a, const AsnOid *b) {
    return same_oid(a, b) ? 0 : 1;
}

int KVL_ASN_CopyOID(AsnOid *to, const AsnOid *from) {
    if (!to || !from) return KVL_ASN_ERR_NULL_ARGUMENT;
    *to = {0, nullptr};
    auto *copy = static_cast<unsigned char *>(KVL_calloc(from->length ? from->length : 1, 1));
    if (!copy) return KVL_ASN_ERR_NO_MEMORY;
    if (from->length) std::memcpy(copy, from->bytes, from->length);
    *to = {from->length, copy};
    return 0;
}

void KVL_ASN_FreeOID(AsnOid *oid) {
    if (!oid) return;
    KVL_free(oid->bytes);
    *oid = {0, nullptr};
}

int KVL_ASN_TextToOID(AsnOid *out, const char *dotted) {
    if (!out || !dotted) return api::log_failure(KVL_ASN_ERR_NULL_ARGUMENT, nullptr, __LINE__);
    *out = {0, nullptr};
    AsnContext *ctx = api::thread_context();
    if (!ctx) return api::log_failure(KVL_ASN_ERR_NO_CONTEXT, nullptr, __LINE__);
    AsnOid converted{0, nullptr};
    if (int rc = asn_oid_from_text(ctx, dotted, &converted)) {
        api::log_runtime(rc, dotted, __LINE__);
        return api::log_failure(KVL_ASN_ERR_RUNTIME, nullptr, __LINE__);
    }
    int rc = KVL_ASN_CopyOID(out, &converted);
    asn_hook_free(ctx, converted.bytes);
    return rc ? api::log_failure(rc, nullptr, __LINE__) : 0;
}

int KVL_ASN_OIDToText(char **textOut, const AsnOid *oid) {
    if (!textOut || !oid) return api::log_failure(KVL_ASN_ERR_NULL_ARGUMENT, nullptr, __LINE__);
    *textOut = nullptr;
    AsnContext *ctx = api::thread_context();
    if (!ctx) return api::log_failure(KVL_ASN_ERR_NO_CONTEXT, nullptr, __LINE__);
    AsnTextBuffer text{0, nullptr};
    if (int rc = asn_oid_to_text(ctx, oid, &text)) {
        asn_hook_free(ctx, text.text);
        api::log_runtime(rc, nullptr, __LINE__);
        return api::log_failure(KVL_ASN_ERR_RUNTIME, nullptr, __LINE__);
    }
    size_t length = std::strlen(text.text);
    auto *copy = static_cast<char *>(KVL_calloc(static_cast<int>(length + 1), 1));
    if (copy) std::memcpy(copy, text.text, length);
    asn_hook_free(ctx, text.text);
    if (!copy) return api::log_failure(KVL_ASN_ERR_NO_MEMORY, nullptr, __LINE__);
    *textOut = copy;
    return 0;
}

int KVL_ASN_TextToOIDEx(AsnContext *ctx, const char *dotted, AsnOid *out) {
    if (!ctx || !dotted || !out) return KVL_ASN_ERR_NULL_ARGUMENT;
    return asn_oid_from_text(ctx, dotted, out);
}

int KVL_ASN_OIDToTextEx(AsnContext *ctx, const AsnOid *oid, BIN *out) {
    if (!ctx || !oid || !out) return KVL_ASN_ERR_NULL_ARGUMENT;
    out->len = 0;
    out->data = nullptr;
    AsnTextBuffer text{0, nullptr};
    if (asn_oid_to_text(ctx, oid, &text) != 0) {
        asn_hook_free(ctx, text.text);
        return KVL_ASN_ERR_RUNTIME;
    }
    int length = static_cast<int>(std::strlen(text.text)) + 1;
    auto *copy = static_cast<unsigned char *>(KVL_calloc(length, 1));
    if (copy) std::memcpy(copy, text.text, static_cast<size_t>(length));
    asn_hook_free(ctx, text.text);
    if (!copy) return KVL_ASN_ERR_NO_MEMORY;
    out->len = length;
    out->data = copy;
    return 0;
}

int KVL_ASN_OIDClass1(AsnContext *ctx, const AsnOid *oid) {
    static constexpr ClassRule kRules[] = {{11, 2}, {12, 1}, {194, 0}, {248, 5}, {351, 7}, {352, 8}, {353, 9}};
    return classify(ctx, oid, kRules);
}

int KVL_ASN_OIDClass2(AsnContext *ctx, const AsnOid *oid) {
    static constexpr ClassRule kRules[] = {
        {250, 10}, {249, 10}, {251, 10}, {252, 10}, {18, 0}, {19, 0}, {20, 0},  {21, 0},   {71, 0},
        {-1, 1},   {22, 1},   {23, 2},   {72, 2},   {73, 4}, {13, 7}, {247, 9}, {357, 11},
    };
    return classify(ctx, oid, kRules);
}

int KVL_ASN_OIDClass3(AsnContext *ctx, const AsnOid *oid) {
    static constexpr ClassRule kRules[] = {{197, 2}, {196, 1}, {198, 3}, {195, 0},
                                           {354, 4}, {355, 5}, {356, 6}, {360, 7}};
    return classify(ctx, oid, kRules);
}

}  // extern "C"
