// Inner parts of the memory manager shared by its files: the growable
// allocation tables and the operations that fill the slots of AsnMemoryOps.
#ifndef KORVAN_ASN_MEMORY_INTERNAL_H
#define KORVAN_ASN_MEMORY_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "asn_memory.h"

namespace asnmem {

constexpr uint32_t kDefaultChunk = 4064;
// Tracked blocks carry their table index in a header; 8 bytes keep the
// handle aligned for any record on either build.
constexpr uint32_t kTrackedHeader = 8;

// --- allocation tables (alloc_tables.cpp) -------------------------------------------
// Links a new one-entry table at the head of a list.
AsnAllocTable *push_table(AsnContext *ctx, AsnAllocTable **head);
// Makes room for one more entry, doubling the table and repairing the links.
AsnAllocTable *ensure_room(AsnContext *ctx, AsnAllocTable *table);
void unlink_table(AsnContext *ctx, AsnAllocTable *table, bool releaseBlocks);
void release_list(AsnContext *ctx, AsnAllocTable **head, bool releaseBlocks);
// Size checks shared by the decoded-value area and the tracked blocks; the
// rounded size, or a raise.
uint32_t checked_size(AsnContext *ctx, uint32_t size);

// --- slots, by the file that holds them ----------------------------------------------
// allocator_hooks.cpp
void *hook_allocate(AsnContext *ctx, size_t size);
void hook_release(AsnContext *ctx, void *block);
void *hook_reallocate(AsnContext *ctx, void *block, size_t size);
AsnContext *set_hooks(AsnContext *ctx, AsnHookAlloc allocate, AsnHookRelease release, AsnHookRealloc reallocate);
AsnContext *get_hooks(AsnContext *ctx, AsnHookAlloc *allocate, AsnHookRelease *release, AsnHookRealloc *reallocate);
void free_slot(AsnContext *ctx, void *block);

// bounded_input.cpp
const unsigned char *input_open(AsnContext *ctx, const unsigned char **data, uint32_t *length);
uint32_t input_close(AsnContext *ctx, const unsigned char **end, uint32_t consumed);
int input_more(AsnContext *ctx);
const unsigned char *input_take(AsnContext *ctx, const unsigned char **base, const unsigned char **out, uint32_t *pos,
                                uint32_t *len);
const unsigned char *input_take_at(AsnContext *ctx, const unsigned char **base, const unsigned char **out,
                                   uint32_t *pos, uint32_t *len, void *);
void *whole_input(AsnContext *, void *);
unsigned char input_byte(AsnContext *, const unsigned char *buffer, uint32_t pos);

// compressed_input.cpp: replaces the input by its decompressed copy.
void decompress_input(AsnContext *ctx, const unsigned char **data, uint32_t *length);
void release_decompressed(AsnContext *ctx);

// value_area.cpp
void result_begin(AsnContext *ctx, void *buffer, uint32_t size, uint32_t limit);
uint32_t result_end(AsnContext *ctx, void **value);
void *alloc_result(AsnContext *ctx, uint32_t size);
void free_value_block(AsnContext *ctx, void *block);
void result_discard(AsnContext *ctx);
void result_skip(AsnContext *ctx, uint32_t size);
unsigned char *result_room(AsnContext *ctx, uint32_t *room);

// tracked_blocks.cpp
void session_begin(AsnContext *ctx);
void session_end(AsnContext *ctx);
void *alloc_block(AsnContext *ctx, uint32_t size);
void *block_ptr(AsnContext *, void *handle);
void block_release(AsnContext *ctx, void *handle, int release);

// word_stack.cpp
void push(AsnContext *ctx, uintptr_t word);
void pop(AsnContext *ctx, uintptr_t *word, void *);

}  // namespace asnmem

#endif
