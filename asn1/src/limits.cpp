// Nesting limits and UTF-8 character counts.
#include "asn_errors.h"
#include "asn_support.h"

namespace {

bool constructed_kind(uint32_t kind) {
    return (kind >= KIND_SET && kind <= KIND_SEQUENCE_OF_POINTER) || kind == KIND_SET_OF_DLIST ||
           kind == KIND_SEQUENCE_OF_DLIST || kind == KIND_SET_OF_HEADED || kind == KIND_SEQUENCE_OF_HEADED;
}

[[noreturn]] void over_limit(AsnContext *ctx, int messageId, uint32_t limit) {
    uint64_t value = limit;
    asn_raise_via(ctx, messageId, &value);
    throw AsnLeave{asn_message(messageId)->returnCode, false};
}

}  // namespace

extern "C" {

uint32_t asn_utf8_count(const unsigned char *bytes, uint32_t length) {
    uint32_t characters = 0;
    for (uint32_t i = 0; i < length; ++characters) {
        unsigned lead = bytes[i];
        unsigned extra;
        if (lead < 0x80)
            extra = 0;
        else if ((lead & 0xC0) == 0x80)
            return 0;
        else if ((lead & 0xE0) == 0xC0)
            extra = 1;
        else if ((lead & 0xF0) == 0xE0)
            extra = 2;
        else if ((lead & 0xF8) == 0xF0)
            extra = 3;
        else if ((lead & 0xFC) == 0xF8)
            extra = 4;
        else if ((lead & 0xFE) == 0xFC)
            extra = 5;
        else
            return 0;
        if (extra > length - i - 1) return 0;
        for (unsigned k = 1; k <= extra; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80) return 0;
        i += 1 + extra;
    }
    return characters;
}

void asn_depth_enter(AsnContext *ctx) {
    AsnContextState *state = ctx->state;
    if (state->depthLimit && state->depth >= state->depthLimit) over_limit(ctx, MSG_DEPTH_LIMIT, state->depthLimit);
    ++state->depth;
}

void asn_depth_leave(AsnContext *ctx) {
    if (ctx->state->depth) --ctx->state->depth;
}

bool asn_depth_enter_constructed(AsnContext *ctx, uint32_t kind) {
    if (!constructed_kind(kind)) return false;
    AsnContextState *state = ctx->state;
    if (state->constructedLimit && state->constructedDepth >= state->constructedLimit)
        over_limit(ctx, MSG_CONSTRUCTED_DEPTH_LIMIT, state->constructedLimit);
    ++state->constructedDepth;
    if (state->trackMaximum && state->constructedDepth > state->maximumSeen)
        state->maximumSeen = state->constructedDepth;
    return true;
}

void asn_depth_leave_constructed(AsnContext *ctx) {
    if (ctx->state->constructedDepth) --ctx->state->constructedDepth;
}

}  // extern "C"
