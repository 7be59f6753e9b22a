// The PDU operations of the API: encode, decode, compare, copy and free on
// the calling thread's context (logged, mapped to API codes) and their twins
// on a caller's context.
#include <cstdio>
#include <cstring>

#include "api_frame.h"
#include "asn_errors.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "entries.h"
#include "failure_texts.h"

namespace {

// Hands the runtime's encoding over as a KorvanIO block; the runtime's
// buffer is released either way. 0 or 1003.
int hand_over(AsnContext *ctx, AsnBuffer &encoded, BIN *out) {
    auto *copy = static_cast<unsigned char *>(KVL_calloc(static_cast<int>(encoded.length), 1));
    if (copy) std::memcpy(copy, encoded.data, encoded.length);
    mem_free(ctx, encoded.data);
    if (!copy) return KVL_ASN_ERR_NO_MEMORY;
    out->len = static_cast<int>(encoded.length);
    out->data = copy;
    return 0;
}

int no_context(int line) {
    return api::log_failure(KVL_ASN_ERR_NO_CONTEXT, nullptr, line);
}

}  // namespace

extern "C" {

int KVL_ASN_EncodePDU(BIN *out, const void *value, int pdu) {
    if (!out || !value) return api::log_failure(KVL_ASN_ERR_NULL_ARGUMENT, nullptr, __LINE__);
    out->len = 0;
    out->data = nullptr;
    AsnContext *ctx = api::thread_context();
    if (!ctx) return no_context(__LINE__);
    AsnBuffer encoded{0, nullptr};
    int rc = asn_encode(ctx, pdu, value, &encoded);
    if (rc != 0) {
        api::log_runtime(rc, ctx->diagText, __LINE__);
        api::log_runtime(rc, api::encode_failure_text(rc), __LINE__);
        return api::log_failure(KVL_ASN_ERR_ENCODE, nullptr, __LINE__);
    }
    if (int rc = hand_over(ctx, encoded, out)) return api::log_failure(rc, nullptr, __LINE__);
    return 0;
}

int KVL_ASN_DecodePDU(void **valueOut, const BIN *in, int pdu) {
    if (!valueOut || !in) return api::log_failure(KVL_ASN_ERR_NULL_ARGUMENT, nullptr, __LINE__);
    *valueOut = nullptr;
    AsnContext *ctx = api::thread_context();
    if (!ctx) return no_context(__LINE__);
    if (in->len < 0 || (!in->data && in->len))
        return api::log_failure(KVL_ASN_ERR_DECODE, "the input has no bytes", __LINE__);
    static const unsigned char kEmpty[1] = {0};
    AsnBuffer input{static_cast<uint32_t>(in->len), in->data ? in->data : const_cast<unsigned char *>(kEmpty)};
    int rc = asn_decode(ctx, &pdu, &input, valueOut);
    if (rc != 0) {
        api::log_runtime(rc, ctx->diagText, __LINE__);
        api::log_runtime(rc, api::decode_failure_text(rc), __LINE__);
        *valueOut = nullptr;
        return api::log_failure(KVL_ASN_ERR_DECODE, nullptr, __LINE__);
    }
    return 0;
}

int KVL_ASN_ComparePDU(const void *a, const void *b, int pdu) {
    AsnContext *ctx = api::thread_context();
    if (!ctx || !asn_codec_table.compare) return 1;
    return asn_codec_table.compare(ctx, pdu, a, b) == 0 ? 0 : 1;
}

int KVL_ASN_CopyPDU(void **copyOut, const void *value, int pdu) {
    if (!copyOut || !value) return api::log_failure(KVL_ASN_ERR_NULL_ARGUMENT, nullptr, __LINE__);
    *copyOut = nullptr;
    AsnContext *ctx = api::thread_context();
    if (!ctx) return no_context(__LINE__);
    if (int rc = asn_copy_pdu(ctx, pdu, value, copyOut)) {
        api::log_runtime(rc, nullptr, __LINE__);
        *copyOut = nullptr;
        return api::log_failure(KVL_ASN_ERR_COPY, nullptr, __LINE__);
    }
    return 0;
}

int KVL_ASN_FreePDU(void *value, int pdu) {
    if (!value) return 0;
    AsnContext *ctx = api::thread_context();
    if (!ctx) return no_context(__LINE__);
    if (int rc = asn_free_pdu(ctx, pdu, value)) {
        api::log_runtime(rc, nullptr, __LINE__);
        return api::log_failure(KVL_ASN_ERR_FREE, nullptr, __LINE__);
    }
    return 0;
}

int KVL_ASN_EncodePDUEx(AsnContext *ctx, int pdu, const void *value, BIN *out) {
    if (!ctx || !value || !out) return KVL_ASN_ERR_NULL_ARGUMENT;
    out->len = 0;
    out->data = nullptr;
    AsnBuffer encoded{0, nullptr};
    if (asn_encode(ctx, pdu, value, &encoded) != 0) return KVL_ASN_ERR_RUNTIME;
    return hand_over(ctx, encoded, out);
}

int KVL_ASN_DecodePDUEx(AsnContext *ctx, int pdu, const BIN *in, void **valueOut) {
    if (!ctx || !in || !valueOut) return KVL_ASN_ERR_NULL_ARGUMENT;
    *valueOut = nullptr;
    if (in->len < 0 || (!in->data && in->len)) return KVL_ASN_ERR_RUNTIME;
    static const unsigned char kEmpty[1] = {0};
    AsnBuffer input{static_cast<uint32_t>(in->len), in->data ? in->data : const_cast<unsigned char *>(kEmpty)};
    return asn_decode(ctx, &pdu, &input, valueOut) == 0 ? 0 : KVL_ASN_ERR_RUNTIME;
}

int KVL_ASN_ComparePDUEx(AsnContext *ctx, int pdu, const void *a, const void *b) {
    if (!ctx || !asn_codec_table.compare) return ASN_RC_BAD_ARGUMENT;
    return asn_codec_table.compare(ctx, pdu, a, b);
}

int KVL_ASN_CopyPDUEx(AsnContext *ctx, int pdu, const void *value, void **copyOut) {
    if (!ctx || !value || !copyOut) return KVL_ASN_ERR_NULL_ARGUMENT;
    *copyOut = nullptr;
    return asn_copy_pdu(ctx, pdu, value, copyOut) == 0 ? 0 : KVL_ASN_ERR_RUNTIME;
}

int KVL_ASN_FreePDUEx(AsnContext *ctx, int pdu, void *value) {
    if (!ctx || !value) return 0;
    return asn_free_pdu(ctx, pdu, value);
}

}  // extern "C"
