// Growable allocation tables: the records of the decoded-value area, the
// tracked blocks, the word stack and the encoder's output.
#include <cstring>

#include "memory_internal.h"

namespace asnmem {

namespace {

constexpr uint32_t kMaxRounded = 0x7FFFFFFF;

size_t table_bytes(uint8_t exponent) {
    return offsetof(AsnAllocTable, entries) + (size_t{1} << exponent) * sizeof(AsnAllocEntry);
}

AsnAllocTable *new_table(AsnContext *ctx, uint8_t exponent) {
    size_t bytes = table_bytes(exponent);
    auto *table = static_cast<AsnAllocTable *>(ctx->hookAllocate(ctx, bytes));
    if (!table) mem_error(ctx, MEM_ALLOCATOR_NULL, bytes);
    std::memset(static_cast<void *>(table), 0, bytes);
    table->capacityExp = exponent;
    return table;
}

}  // namespace

AsnAllocTable *push_table(AsnContext *ctx, AsnAllocTable **head) {
    AsnAllocTable *table = new_table(ctx, 0);
    table->next = *head;
    if (*head) (*head)->backLink = &table->next;
    table->backLink = head;
    *head = table;
    return table;
}

AsnAllocTable *ensure_room(AsnContext *ctx, AsnAllocTable *table) {
    if (table->count < (uint32_t{1} << table->capacityExp)) return table;
    AsnAllocTable *bigger = new_table(ctx, static_cast<uint8_t>(table->capacityExp + 1));
    uint8_t exponent = bigger->capacityExp;
    std::memcpy(static_cast<void *>(bigger), table, table_bytes(table->capacityExp));
    bigger->capacityExp = exponent;
    *bigger->backLink = bigger;
    if (bigger->next) bigger->next->backLink = &bigger->next;
    ctx->hookRelease(ctx, table);
    return bigger;
}

void unlink_table(AsnContext *ctx, AsnAllocTable *table, bool releaseBlocks) {
    if (releaseBlocks) {
        for (uint32_t i = 0; i < table->count; ++i)
            if (table->entries[i].pointer && table->entries[i].size) ctx->hookRelease(ctx, table->entries[i].pointer);
    }
    *table->backLink = table->next;
    if (table->next) table->next->backLink = table->backLink;
    ctx->hookRelease(ctx, table);
}

void release_list(AsnContext *ctx, AsnAllocTable **head, bool releaseBlocks) {
    while (*head) unlink_table(ctx, *head, releaseBlocks);
}

// The rounding is checked after it is done, so sizes near 2^32 cannot wrap.
uint32_t checked_size(AsnContext *ctx, uint32_t size) {
    if (ctx->blockSize && size > ctx->blockSize) mem_error(ctx, MEM_TOO_LARGE, size);
    if (size == 0) mem_error(ctx, MEM_ZERO_SIZE, 0);
    uint64_t rounded = (uint64_t{size} + ctx->alignment - 1) / ctx->alignment * ctx->alignment;
    if (rounded > kMaxRounded) mem_error(ctx, MEM_TOO_LARGE, size);
    return static_cast<uint32_t>(rounded);
}

}  // namespace asnmem

// The tables for the manager's parts with a file of their own (the encoder's output).
extern "C" {

AsnAllocTable *mem_table_push(AsnContext *ctx, AsnAllocTable **head) {
    return asnmem::push_table(ctx, head);
}

AsnAllocTable *mem_table_room(AsnContext *ctx, AsnAllocTable *table) {
    return asnmem::ensure_room(ctx, table);
}

void mem_table_unlink(AsnContext *ctx, AsnAllocTable *table, bool releaseBlocks) {
    asnmem::unlink_table(ctx, table, releaseBlocks);
}

}  // extern "C"
