// Compressed input: a frame of two base-128 sizes and the compressed bytes,
// decompressed through the context's hook before the decoder reads it.
#include "memory_internal.h"

namespace asnmem {

void decompress_input(AsnContext *ctx, const unsigned char **data, uint32_t *length) {
    AsnContextState *state = ctx->state;
    if (!state || !state->compressArg || !state->decompressHook) mem_error(ctx, MEM_NO_COMPRESSION_HOOK, 0);
    uint32_t rest = *length;
    uint32_t plainSize = rest;
    uint32_t used = asn_read_base128(*data, &plainSize);
    if (used == 0 || plainSize == 0 || plainSize >= *length) mem_error(ctx, MEM_BAD_FRAME, 0);
    uint32_t packedSize = rest - used;
    uint32_t used2 = asn_read_base128(*data + used, &packedSize);
    if (used2 == 0 || packedSize > rest - used - used2) mem_error(ctx, MEM_BAD_FRAME, 0);
    auto *plain = static_cast<unsigned char *>(mem_alloc(ctx, plainSize, false));
    uint32_t produced = plainSize;
    int rc = state->decompressHook(ctx, plain, &produced, *data + used + used2, packedSize, state->compressArg);
    if (rc != 0) {
        mem_free(ctx, plain);
        mem_error(ctx, MEM_COMPRESSION_FAILED, static_cast<uint64_t>(static_cast<int64_t>(rc)));
    }
    ctx->inputDecompressed = plain;
    ctx->inputFrameLength = used + used2 + packedSize;
    *data = plain;
    *length = produced;
}

void release_decompressed(AsnContext *ctx) {
    mem_free(ctx, ctx->inputDecompressed);
    ctx->inputDecompressed = nullptr;
}

}  // namespace asnmem

extern "C" {

uint32_t asn_read_base128(const unsigned char *bytes, uint32_t *length) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 5 && i < *length; ++i) {
        value = value << 7 | (bytes[i] & 0x7F);
        if (!(bytes[i] & 0x80)) {
            *length = value;
            return i + 1;
        }
    }
    return 0;
}

uint32_t asn_base128_size(uint32_t value) {
    uint32_t n = 1;
    while (value >>= 7) ++n;
    return n;
}

void asn_write_base128(unsigned char *buffer, uint32_t value, uint32_t bytes) {
    for (uint32_t i = bytes; i-- > 0;) {
        buffer[i] = static_cast<unsigned char>(value & 0x7F) | (i + 1 < bytes ? 0x80 : 0);
        value >>= 7;
    }
}

}  // extern "C"
