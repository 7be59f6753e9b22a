// The decoder's input: one readable window whose positions are checked
// against what is readable before any pointer is formed.
#include "memory_internal.h"

namespace asnmem {

const unsigned char *input_open(AsnContext *ctx, const unsigned char **data, uint32_t *length) {
    ctx->inputStart = ctx->inputCurrent = ctx->inputOrigin = *data;
    ctx->inputCallerData = *data;
    ctx->inputCallerLength = *length;
    ctx->inputDecompressed = nullptr;
    ctx->inputFrameLength = 0;
    if (ctx->decodeFlags & FLAG_COMPRESSED) {
        decompress_input(ctx, data, length);
        ctx->inputStart = ctx->inputCurrent = ctx->inputOrigin = *data;
    }
    ctx->inputAvailable = *length;
    return ctx->inputCurrent;
}

uint32_t input_close(AsnContext *ctx, const unsigned char **end, uint32_t consumed) {
    if (consumed > ctx->inputAvailable) mem_error(ctx, MEM_INPUT_EXHAUSTED, consumed);
    if (ctx->inputDecompressed) {
        uint32_t frame = consumed ? ctx->inputFrameLength : 0;
        *end = ctx->inputCallerData + frame;
        release_decompressed(ctx);
        return ctx->inputCallerLength - frame;
    }
    *end = ctx->inputStart + consumed;
    return ctx->inputCallerLength - consumed;
}

// A plain memory input has nothing after its window.
int input_more(AsnContext *ctx) {
    mem_error(ctx, MEM_INPUT_EXHAUSTED, 1);
}

const unsigned char *input_take(AsnContext *ctx, const unsigned char **base, const unsigned char **out, uint32_t *pos,
                                uint32_t *len) {
    uint32_t start = static_cast<uint32_t>(*base - ctx->inputOrigin);
    if (start > ctx->inputAvailable || *pos > ctx->inputAvailable - start || *len > ctx->inputAvailable - start - *pos)
        mem_error(ctx, MEM_INPUT_EXHAUSTED, *len);
    *out = *base + *pos;
    *pos += *len;
    *len = ctx->inputAvailable;
    return *base;
}

const unsigned char *input_take_at(AsnContext *ctx, const unsigned char **base, const unsigned char **out,
                                   uint32_t *pos, uint32_t *len, void *) {
    if (*pos > ctx->inputAvailable || *len > ctx->inputAvailable - *pos) mem_error(ctx, MEM_INPUT_EXHAUSTED, *len);
    *out = ctx->inputOrigin + *pos;
    *pos += *len;
    *len = ctx->inputAvailable;
    return *base;
}

void *whole_input(AsnContext *, void *) {
    return nullptr;
}

unsigned char input_byte(AsnContext *, const unsigned char *buffer, uint32_t pos) {
    return buffer[pos];
}

}  // namespace asnmem
