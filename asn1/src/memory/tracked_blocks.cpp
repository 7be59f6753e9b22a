// Individually freeable work blocks: each carries the index of its entry in
// the session table, so one block is released without a search, and the
// session's end releases whatever is still live.
#include <cstring>

#include "memory_internal.h"

namespace asnmem {

void session_begin(AsnContext *ctx) {
    ctx->alignment = 8;
    ctx->blockHeaderSize = kTrackedHeader;
    push_table(ctx, &ctx->sessionTables);
}

void session_end(AsnContext *ctx) {
    for (AsnAllocTable *t = ctx->sessionTables; t; t = t->next)
        for (uint32_t i = 0; i < t->count; ++i)
            if (t->entries[i].pointer && t->entries[i].size) ctx->hookRelease(ctx, t->entries[i].pointer);
    while (ctx->sessionTables) unlink_table(ctx, ctx->sessionTables, false);
}

void *alloc_block(AsnContext *ctx, uint32_t size) {
    if (ctx->alignment == 0) ctx->alignment = 8;
    checked_size(ctx, size);
    if (!ctx->sessionTables) mem_error(ctx, MEM_INCONSISTENT, 0);
    AsnAllocTable *table = ctx->sessionTables;
    while (table->count && table->entries[table->count - 1].size == 0) --table->count;
    table = ensure_room(ctx, table);
    size_t total = size_t{kTrackedHeader} + size;
    auto *block = static_cast<unsigned char *>(mem_alloc(ctx, total, true));
    uint32_t index = table->count;
    std::memcpy(block, &index, sizeof index);
    table->entries[table->count++] = {block, size, size};
    return block + kTrackedHeader;
}

void *block_ptr(AsnContext *, void *handle) {
    return handle;
}

void block_release(AsnContext *ctx, void *handle, int release) {
    if (!release || !handle) return;
    unsigned char *block = static_cast<unsigned char *>(handle) - kTrackedHeader;
    uint32_t index;
    std::memcpy(&index, block, sizeof index);
    AsnAllocTable *table = ctx->sessionTables;
    if (table && index < table->count && table->entries[index].pointer == block) {
        table->entries[index].size = 0;
        table->entries[index].pointer = nullptr;
    }
    ctx->hookRelease(ctx, block);
}

}  // namespace asnmem
