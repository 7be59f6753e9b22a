// The runtime's encode and decode entries: argument checks, the codec of
// the context's encoding rules, and the call flags of one call.
#include <cstdio>
#include <cstring>

#include "asn_errors.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "entries.h"

namespace {

// A failure before any codec runs: the message goes into the diagnostic
// area with the direction letter, and its return code is the result.
int entry_fail(AsnContext *ctx, bool decoding, int messageId, const void *argument) {
    uint8_t saved = ctx->decodingFlag;
    ctx->decodingFlag = decoding;
    asn_format_message(ctx, messageId, ctx->diagText, 0, argument);
    ctx->decodingFlag = saved;
    return asn_message(messageId)->returnCode;
}

// The codec family for the context's rules, NULL when none is linked.
const AsnCodecFamily *family_for(const AsnContext *ctx) {
    switch (ctx->rules) {
    case ASN_BER:
        return &asn_codec_table.ber;
    case ASN_DER:
        return (ctx->modeBits & MODE_DER_ENABLED) ? &asn_codec_table.ber : nullptr;
    case ASN_CER:
        return (ctx->modeBits & MODE_CER_ENABLED) ? &asn_codec_table.ber : nullptr;
    case ASN_PER_ALIGNED:
    case ASN_PER_UNALIGNED:
        return &asn_codec_table.per;
    case ASN_XER:
        return &asn_codec_table.xer;
    case ASN_CXER:
        return asn_rules_available(ctx, MAP_CXER) ? &asn_codec_table.xer : nullptr;
    case ASN_EXER:
        return &asn_codec_table.exer;
    default:
        return nullptr;
    }
}

bool rules_known(int rules) {
    return rules >= ASN_BER && rules <= ASN_EXER && rules != ASN_ECN;
}

}  // namespace

extern "C" {

int asn_encode(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    if (!value || !out) return entry_fail(ctx, false, MSG_BAD_ARGUMENT, nullptr);
    uint32_t flags = ctx->encodeFlags | (out->data ? 0x4u : 0u);
    if (!rules_known(ctx->rules)) return entry_fail(ctx, false, MSG_RULES_UNKNOWN, nullptr);
    const AsnCodecFamily *family = family_for(ctx);
    if (!family || !family->encode) return entry_fail(ctx, false, MSG_NO_CODEC, asn_rules_name(ctx->rules));
    if (!ctx->specTable) return entry_fail(ctx, false, MSG_NO_TABLE, nullptr);
    if (ctx->state) ctx->state->callScratch = 0;
    ctx->messageBuffer = ctx->diagText;
    uint32_t saved = ctx->encodeFlags;
    int rc = family->encode(ctx, pdu, value, out, flags);
    ctx->encodeFlags = saved;
    return rc;
}

int asn_decode(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    if (!in || !in->data || !valueOut || !pdu) return entry_fail(ctx, true, MSG_BAD_ARGUMENT, nullptr);
    uint32_t flags = ctx->decodeFlags;
    if (*valueOut) {
        if (ctx->resultBufferSize == 0) return entry_fail(ctx, true, MSG_BAD_ARGUMENT, nullptr);
        flags |= 0x4;
    } else {
        flags &= ~0x4u;
    }
    if (ctx->rules == ASN_DER) flags &= ~FLAG_RELAXED_BER;
    if (!rules_known(ctx->rules)) return entry_fail(ctx, true, MSG_RULES_UNKNOWN, nullptr);
    const AsnCodecFamily *family = family_for(ctx);
    if (!family || !family->decode) return entry_fail(ctx, true, MSG_NO_CODEC, asn_rules_name(ctx->rules));
    if (!ctx->specTable) return entry_fail(ctx, true, MSG_NO_TABLE, nullptr);
    ctx->messageBuffer = ctx->diagText;
    uint32_t saved = ctx->decodeFlags;
    int rc = family->decode(ctx, pdu, in, valueOut, flags);
    ctx->decodeFlags = saved;
    return rc;
}

}  // extern "C"
