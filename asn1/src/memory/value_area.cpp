// The decoded-value area: memory for decoded and copied values, handed out
// from a caller's buffer or as blocks recorded until the value is complete.
#include <cstring>

#include "memory_internal.h"

namespace asnmem {

void result_begin(AsnContext *ctx, void *buffer, uint32_t size, uint32_t limit) {
    ctx->resultHandedOut = 0;
    ctx->resultLimit = limit;
    if (buffer) {
        ctx->resultInCallerBuffer = 1;
        ctx->resultCursor = static_cast<unsigned char *>(buffer);
        ctx->resultCapacity = size;
    } else {
        ctx->resultInCallerBuffer = 0;
        ctx->resultCursor = nullptr;
        ctx->resultCapacity = 0;
        push_table(ctx, &ctx->areaTables);
    }
}

uint32_t result_end(AsnContext *ctx, void **value) {
    uint32_t handed = ctx->resultHandedOut;
    if (!ctx->resultInCallerBuffer && ctx->areaTables) unlink_table(ctx, ctx->areaTables, false);
    if (handed == 0 && !ctx->resultInCallerBuffer && value) *value = nullptr;
    return handed;
}

void *alloc_result(AsnContext *ctx, uint32_t size) {
    uint32_t rounded = checked_size(ctx, size);
    uint64_t after = uint64_t{ctx->resultHandedOut} + rounded;
    if (ctx->resultInCallerBuffer && after > ctx->resultCapacity)
        mem_error(ctx, MEM_AREA_TOO_SMALL, ctx->resultCapacity);
    if (ctx->resultLimit && after > ctx->resultLimit) mem_error(ctx, MEM_AREA_TOO_SMALL, ctx->resultLimit);
    void *block;
    if (ctx->resultInCallerBuffer) {
        block = ctx->resultCursor;
        ctx->resultCursor += rounded;
    } else {
        if (!ctx->areaTables) mem_error(ctx, MEM_INCONSISTENT, 0);
        AsnAllocTable *table = ensure_room(ctx, ctx->areaTables);
        block = mem_alloc(ctx, rounded, false);
        table->entries[table->count++] = {block, rounded, rounded};
    }
    ctx->resultHandedOut = static_cast<uint32_t>(after);
    std::memset(block, 0, rounded);
    return block;
}

void free_value_block(AsnContext *ctx, void *block) {
    if (!(ctx->decodeFlags & FLAG_CALLER_BUFFER_VALUES)) mem_free(ctx, block);
}

void result_discard(AsnContext *ctx) {
    release_list(ctx, &ctx->areaTables, true);
    ctx->resultHandedOut = 0;
}

void result_skip(AsnContext *ctx, uint32_t size) {
    if (!ctx->resultInCallerBuffer) return;
    uint32_t align = ctx->alignment ? ctx->alignment : 8;
    uint64_t rounded = (uint64_t{size} + align - 1) / align * align;
    if (ctx->resultHandedOut + rounded > ctx->resultCapacity) mem_error(ctx, MEM_AREA_TOO_SMALL, ctx->resultCapacity);
    ctx->resultCursor += rounded;
    ctx->resultHandedOut += static_cast<uint32_t>(rounded);
}

unsigned char *result_room(AsnContext *ctx, uint32_t *room) {
    if (!ctx->resultInCallerBuffer) {
        *room = 0;
        return nullptr;
    }
    *room = ctx->resultCapacity - ctx->resultHandedOut;
    return ctx->resultCursor;
}

}  // namespace asnmem
