// The OID operations of the API: text conversions, the stored constants and
// the three classifiers over them, and copies in KorvanIO memory.
#include <cstring>

#include "api_frame.h"
#include "asn_errors.h"
#include "asn_oid.h"
#include "oid_constants.h"

namespace {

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
        const AsnOid *constant =
            rule.index < 0 ? api::unindexed_oid() : api::stored_oid(static_cast<unsigned>(rule.index));
        if (same_oid(oid, constant)) return rule.code;
    }
    return -1;
}

}  // namespace

extern "C" {

const AsnOid *KVL_ASN_GetOID(unsigned index) {
    return api::stored_oid(index);
}

const AsnOid *KVL_ASN_GetConstant(unsigned index) {
    return api::stored_constant(index);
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

int KVL_ASN_FreeOID(AsnOid *oid) {
    if (!oid) return 0;
    KVL_free(oid->bytes);
    *oid = {0, nullptr};
    return 0;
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
