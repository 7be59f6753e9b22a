// The runtime's encode and decode entries: argument checks, the codec of
// the context's encoding rules, the call flags of one call, and the entry
// hooks (callbacks and printing) a user may install.
#include <cstdio>
#include <cstring>

#include "asn_errors.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "asn_trace.h"
#include "entries.h"

namespace {

// Trace output of the entry hooks, through the context's print routine.
template <class... Args>
void trace(AsnContext *ctx, const char *format, Args... args) {
    asn_trace_printf(ctx, format, args...);
}

void trace_bytes(AsnContext *ctx, const char *title, const unsigned char *data, uint32_t length, bool bracketed) {
    if (bracketed) trace(ctx, "---- %s: %u octets ----\n", title, length);
    for (uint32_t i = 0; i < length; i += 16) {
        char line[16 * 3 + 1] = {};
        for (uint32_t k = 0; k < 16 && i + k < length; ++k) std::snprintf(line + 3 * k, 4, "%02X ", data[i + k]);
        trace(ctx, "%08X  %s\n", i, line);
    }
    if (bracketed) trace(ctx, "---- end of %s ----\n", title);
}

// A failure before any codec runs: the message goes into the diagnostic
// area with the direction letter, and its return code is the result.
int entry_fail(AsnContext *ctx, bool decoding, int messageId, const void *argument) {
    uint8_t saved = ctx->decodingFlag;
    ctx->decodingFlag = decoding;
    asn_format_message(ctx, messageId, ctx->diagText, 0, argument);
    ctx->decodingFlag = saved;
    uint32_t flags = decoding ? ctx->decodeFlags : ctx->encodeFlags;
    if (flags & 0x2) trace(ctx, "%s", ctx->diagText);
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

// Tracing asked by the hooks for one call only: the bit is set in the
// context's flags and the call's, and taken away again after the call.
struct ForcedTrace {
    uint32_t *contextFlags = nullptr;
    bool forced = false;
    void force(uint32_t *flags, uint32_t *callFlags) {
        if (*flags & 0x2) return;
        contextFlags = flags;
        forced = true;
        *flags |= 0x2;
        *callFlags |= 0x2;
    }
    void release() {
        if (forced) *contextFlags &= ~0x2u;
        forced = false;
    }
};

uint32_t hook_flags(const AsnContext *ctx) {
    return ctx->state ? ctx->state->hookFlags : 0;
}

}  // namespace

extern "C" {

int asn_set_entry_hooks(AsnContext *ctx, uint32_t hookFlags, AsnBeforeEncodeHook beforeEncode,
                        AsnAfterDecodeHook afterDecode) {
    if (!ctx || !ctx->state) return ASN_RC_BAD_ARGUMENT;
    ctx->state->hookFlags = hookFlags;
    ctx->state->beforeEncodeHook = beforeEncode;
    ctx->state->afterDecodeHook = afterDecode;
    return ASN_RC_OK;
}

int asn_encode(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    if (!value || !out) return entry_fail(ctx, false, MSG_BAD_ARGUMENT, nullptr);
    uint32_t flags = ctx->encodeFlags | (out->data ? 0x4u : 0u);
    if (ctx->state) ctx->state->callScratch = 0;
    if (!rules_known(ctx->rules)) return entry_fail(ctx, false, MSG_RULES_UNKNOWN, nullptr);
    const AsnCodecFamily *family = family_for(ctx);
    if (!family || !family->encode) return entry_fail(ctx, false, MSG_NO_CODEC, asn_rules_name(ctx->rules));
    if (!ctx->specTable) return entry_fail(ctx, false, MSG_NO_TABLE, nullptr);
    ctx->messageBuffer = ctx->diagText;
    uint32_t saved = ctx->encodeFlags;
    uint32_t hooks = hook_flags(ctx);
    ForcedTrace forced;
    if (hooks) {
        if ((hooks & HOOK_BEFORE_ENCODE) && ctx->state->beforeEncodeHook) {
            trace(ctx, "encoding PDU %d: calling the before-encode callback\n", pdu);
            ctx->state->beforeEncodeHook(ctx, pdu, value);
        }
        if ((hooks & HOOK_TRACE_ENCODE) && ctx->rules != ASN_EXER) {
            forced.force(&ctx->encodeFlags, &flags);
            trace(ctx, "encoding PDU %d under %s\n", pdu, asn_rules_name(ctx->rules));
        }
    }
    int rc = family->encode(ctx, pdu, value, out, flags);
    if (hooks) {
        forced.release();
        if (rc != 0 && (hooks & HOOK_PRINT_FAILURE) && ctx->diagText[0]) trace(ctx, "%s", ctx->diagText);
        if (rc == 0 && (hooks & HOOK_PRINT_ENCODING) && out->data)
            trace_bytes(ctx, "encoding", out->data, out->length, hooks & HOOK_BRACKET);
    }
    ctx->encodeFlags = saved;
    return rc;
}

int asn_decode(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    if (!in || !in->data || !valueOut || !pdu) return entry_fail(ctx, true, MSG_BAD_ARGUMENT, nullptr);
    uint32_t flags = ctx->decodeFlags;
    if (*valueOut) {
        if (ctx->state && ctx->state->nestedDecode) {
            flags = ctx->decodeCallFlags;
        } else {
            if (ctx->resultBufferSize == 0) return entry_fail(ctx, true, MSG_BAD_ARGUMENT, nullptr);
            flags |= 0x4;
        }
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
    uint32_t hooks = hook_flags(ctx);
    ForcedTrace forced;
    if (hooks) {
        if (hooks & HOOK_PRINT_INPUT) trace_bytes(ctx, "input", in->data, in->length, hooks & HOOK_BRACKET);
        if ((hooks & HOOK_TRACE_DECODE) && ctx->rules != ASN_EXER) {
            forced.force(&ctx->decodeFlags, &flags);
            trace(ctx, "decoding PDU %d under %s\n", *pdu, asn_rules_name(ctx->rules));
        }
    }
    int rc = family->decode(ctx, pdu, in, valueOut, flags);
    if (hooks) {
        forced.release();
        if (rc != 0 && (hooks & HOOK_PRINT_FAILURE) && ctx->diagText[0]) trace(ctx, "%s", ctx->diagText);
        if (rc == 0 && (hooks & HOOK_AFTER_DECODE) && ctx->state->afterDecodeHook) {
            trace(ctx, "decoded PDU %d: calling the after-decode callback\n", *pdu);
            ctx->state->afterDecodeHook(valueOut, ctx, *pdu, *valueOut);
        }
    }
    ctx->decodeFlags = saved;
    return rc;
}

}  // extern "C"
