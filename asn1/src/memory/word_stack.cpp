// The walkers' word stack: chunks of words recorded in a growable table.
#include "memory_internal.h"

namespace asnmem {

void push(AsnContext *ctx, uintptr_t word) {
    if (!ctx->stackTable) {
        push_table(ctx, &ctx->stackTable);
        ctx->stackTable->flags = 2;
        ctx->stackTable->count = 1;
        ctx->stackEntry = 0;
        ctx->stackWord = 0;
    }
    if (ctx->stackWord == ctx->stackChunkWords && ctx->stackTable->entries[ctx->stackEntry].pointer) {
        if (ctx->stackEntry + 1 == ctx->stackTable->count) {
            AsnAllocTable *table = ensure_room(ctx, ctx->stackTable);
            table->entries[table->count++] = {nullptr, 0, 0};
        }
        ++ctx->stackEntry;
        ctx->stackWord = 0;
    }
    AsnAllocEntry &entry = ctx->stackTable->entries[ctx->stackEntry];
    if (!entry.pointer) {
        entry.pointer = mem_alloc(ctx, ctx->stackChunkBytes, false);
        entry.size = ctx->stackChunkBytes;
    }
    static_cast<uintptr_t *>(entry.pointer)[ctx->stackWord++] = word;
    entry.used = ctx->stackWord;
}

void pop(AsnContext *ctx, uintptr_t *word, void *) {
    if (!ctx->stackTable) mem_error(ctx, MEM_INCONSISTENT, 0);
    if (ctx->stackWord == 0) {
        if (ctx->stackEntry == 0) mem_error(ctx, MEM_INCONSISTENT, 0);
        --ctx->stackEntry;
        ctx->stackWord = ctx->stackChunkWords;
    }
    AsnAllocEntry &entry = ctx->stackTable->entries[ctx->stackEntry];
    uintptr_t value = static_cast<uintptr_t *>(entry.pointer)[--ctx->stackWord];
    entry.used = ctx->stackWord;
    if (value != 0 && word) *word = value;
}

}  // namespace asnmem

extern "C" void mem_stack_release(AsnContext *ctx) {
    if (!ctx->stackTable) return;
    for (uint32_t i = 0; i < ctx->stackTable->count; ++i)
        if (ctx->stackTable->entries[i].pointer) ctx->hookRelease(ctx, ctx->stackTable->entries[i].pointer);
    asnmem::release_list(ctx, &ctx->stackTable, false);
}
