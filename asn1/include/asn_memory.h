// The memory manager: one table of operations through which every layer of
// the runtime allocates, reads its input and hands out decoded values.
// Every failed check raises (asn_errors.h) and does not return.
#ifndef KORVAN_ASN_MEMORY_H
#define KORVAN_ASN_MEMORY_H

#include <cstddef>
#include <cstdint>

#include "asn_context.h"

extern "C" {

// One entry of an allocation table.
struct AsnAllocEntry {
    void *pointer;
    uint32_t size;  // 0 = released
    uint32_t used;
};

// Growable table of allocations: capacity 2^capacityExp entries, doubled
// (and relinked) when full.
struct AsnAllocTable {
    AsnAllocTable *next;
    AsnAllocTable **backLink;  // the pointer that points at this table
    uint32_t count;
    uint8_t capacityExp;
    uint8_t flags;  // bit 0 forward output, bit 1 chunks owned by the table
    AsnAllocEntry entries[1];
};

// Kinds of mem_error, mapped to messages.
enum AsnMemErrorKind : int {
    MEM_INPUT_EXHAUSTED = 0,
    MEM_AREA_TOO_SMALL = 1,
    MEM_ZERO_SIZE = 2,
    MEM_TOO_LARGE = 3,
    MEM_ALLOCATOR_NULL = 4,
    MEM_INCONSISTENT = 5,
    MEM_PASS_7 = 7,
    MEM_PASS_8 = 8,
    MEM_NO_COMPRESSION_HOOK = 9,
    MEM_COMPRESSION_FAILED = 10,
    MEM_BAD_FRAME = 11,
};

using AsnFixedA = void *(*)(AsnContext *, void *, void *);
using AsnFixedB = void *(*)(AsnContext *, void *, void *, void *);
using AsnFixedC = int (*)(AsnContext *, void *);
using AsnFixedD = int (*)(AsnContext *);
// The encoder's output (slots 23-32, memory/output_buffers.cpp).
using AsnOutputBegin = unsigned char *(*)(AsnContext *, void **buffer, uint32_t *size, int forwards);
using AsnOutputNextChunk = unsigned char *(*)(AsnContext *, void **level, uint32_t used, uint32_t *size);
using AsnOutputWrite = unsigned char *(*)(AsnContext *, const unsigned char **source, void **level, uint32_t *used,
                                          uint32_t length);
using AsnOutputFinish = uint32_t (*)(AsnContext *, void **level, uint32_t used, int atStart);
using AsnLevelPush = unsigned char *(*)(AsnContext *, void **level, uint32_t used, uint32_t *size);
using AsnLevelJoin = unsigned char *(*)(AsnContext *, void *unused, uint32_t used, uint32_t *size);
using AsnLevelPop = void *(*)(AsnContext *, void *unused, uint32_t used);
using AsnLevelMerge = unsigned char *(*)(AsnContext *, void **level, void *unused, uint32_t *room);
using AsnSortEncodings = void *(*)(AsnContext *, void *level, uint32_t mask);

// The operation table; slot order is fixed, every slot takes the context first.
struct AsnMemoryOps {
    int (*setup)(AsnContext *);                                                           // 0
    const unsigned char *(*inputOpen)(AsnContext *, const unsigned char **, uint32_t *);  // 1
    uint32_t (*inputClose)(AsnContext *, const unsigned char **, uint32_t);               // 2
    int (*inputMore)(AsnContext *);                                                       // 3
    void (*resultBegin)(AsnContext *, void *, uint32_t, uint32_t);                        // 4
    const unsigned char *(*inputTake)(AsnContext *, const unsigned char **, const unsigned char **, uint32_t *,
                                      uint32_t *);  // 5
    const unsigned char *(*inputTakeAt)(AsnContext *, const unsigned char **, const unsigned char **, uint32_t *,
                                        uint32_t *, void *);           // 6
    void *(*wholeInput)(AsnContext *, void *);                         // 7
    uint32_t (*resultEnd)(AsnContext *, void **);                      // 8
    void *(*allocResult)(AsnContext *, uint32_t);                      // 9
    void (*sessionBegin)(AsnContext *);                                // 10
    void (*push)(AsnContext *, uintptr_t);                             // 11
    void (*pop)(AsnContext *, uintptr_t *, void *);                    // 12
    void (*sessionEnd)(AsnContext *);                                  // 13
    void *(*allocBlock)(AsnContext *, uint32_t);                       // 14
    void *(*blockPtr)(AsnContext *, void *);                           // 15
    void (*blockRelease)(AsnContext *, void *, int);                   // 16
    void (*freeValueBlock)(AsnContext *, void *);                      // 17
    int (*freePdu)(AsnContext *, int, void *, const AsnSpecHeader *);  // 18
    void (*resultDiscard)(AsnContext *);                               // 19
    AsnFixedA slot20;                                                  // 20
    AsnFixedB slot21;                                                  // 21
    void (*slot22)(AsnContext *, void *);                              // 22
    AsnOutputBegin outputBegin;           // 23: the encoder's output buffers from here to slot 32
    AsnOutputNextChunk outputNextChunk;   // 24
    AsnOutputWrite outputWrite;           // 25
    AsnOutputFinish outputFinish;         // 26
    void (*outputDiscard)(AsnContext *);  // 27
    AsnLevelPush levelPush;               // 28
    AsnLevelJoin levelJoin;               // 29
    AsnLevelPop levelPop;                 // 30
    AsnLevelMerge levelMerge;             // 31
    AsnSortEncodings sortEncodings;       // 32
    void (*free)(AsnContext *, void *);   // 33
    unsigned char (*inputByte)(AsnContext *, const unsigned char *, uint32_t);                  // 34
    int (*slot35)(AsnContext *, void *, void *);                                                // 35
    AsnFixedC slot36, slot37, slot38;                                                           // 36-38
    void (*slot39)(AsnContext *);                                                               // 39
    void (*slot40)(AsnContext *);                                                               // 40
    void (*slot41)(AsnContext *, void *);                                                       // 41
    AsnFixedC slot42, slot43, slot44;                                                           // 42-44
    AsnFixedD slot45;                                                                           // 45
    AsnFixedC slot46;                                                                           // 46
    AsnFixedD slot47;                                                                           // 47
    AsnFixedC slot48;                                                                           // 48
    AsnFixedD slot49;                                                                           // 49
    AsnContext *(*setHooks)(AsnContext *, AsnHookAlloc, AsnHookRelease, AsnHookRealloc);        // 50
    AsnContext *(*getHooks)(AsnContext *, AsnHookAlloc *, AsnHookRelease *, AsnHookRealloc *);  // 51
    void (*resultSkip)(AsnContext *, uint32_t);                                                 // 52
    unsigned char *(*resultRoom)(AsnContext *, uint32_t *);                                     // 53
};
static_assert(sizeof(AsnMemoryOps) == 54 * sizeof(void *), "54 slots");

// The process-wide operation table (filled by mem_setup).
extern AsnMemoryOps asn_memory_ops;

int mem_setup(AsnContext *ctx);
// The print hook a context starts with: fprintf to its trace stream.
int asn_default_print(void *stream, const char *format, ...);
void *mem_alloc(AsnContext *ctx, size_t size, bool zero);
void mem_free(AsnContext *ctx, void *block);
[[noreturn]] void mem_error(AsnContext *ctx, int kind, uint64_t argument);

// Base-128 numbers of the compression frame.
uint32_t asn_read_base128(const unsigned char *bytes, uint32_t *length);
uint32_t asn_base128_size(uint32_t value);
void asn_write_base128(unsigned char *buffer, uint32_t value, uint32_t bytes);

// Context getters and setters (6, or -1 for a value getter, on a NULL context).
int asn_set_relax_flags(AsnContext *ctx, uint32_t flags);
int64_t asn_get_relax_flags(AsnContext *ctx);
int64_t asn_get_decode_flags(AsnContext *ctx);
int64_t asn_get_encode_flags(AsnContext *ctx);
int asn_get_compression(AsnContext *ctx, AsnCompressFn *compress, AsnCompressFn *decompress, void **argument);
int asn_release_owned_items(AsnContext *ctx);

// Sets the block size limit (0 none); the stack chunks follow it.
int asn_set_block_size(AsnContext *ctx, uint32_t size);

// Closes the manager's work at termination: every table and its blocks.
void mem_close(AsnContext *ctx);

// Allocation tables for the manager's other parts: a new table at the head
// of a list, room for one more entry (the table may move; its links are
// repaired), and unlinking (with or without releasing the entries' blocks).
AsnAllocTable *mem_table_push(AsnContext *ctx, AsnAllocTable **head);
AsnAllocTable *mem_table_room(AsnContext *ctx, AsnAllocTable *table);
void mem_table_unlink(AsnContext *ctx, AsnAllocTable *table, bool releaseBlocks);
// Releases the word stack: every chunk, then the tables.
void mem_stack_release(AsnContext *ctx);

// The encoder's output (slots 23-32): forwards or backwards into chunks of
// the manager or into the caller's buffer, with nested levels whose pieces
// are sorted before they are put back.
unsigned char *mem_output_begin(AsnContext *ctx, void **buffer, uint32_t *size, int forwards);
unsigned char *mem_output_next_chunk(AsnContext *ctx, void **level, uint32_t used, uint32_t *size);
unsigned char *mem_output_write(AsnContext *ctx, const unsigned char **source, void **level, uint32_t *used,
                                uint32_t length);
uint32_t mem_output_finish(AsnContext *ctx, void **level, uint32_t used, int atStart);
void mem_output_discard(AsnContext *ctx);
unsigned char *mem_level_push(AsnContext *ctx, void **level, uint32_t used, uint32_t *size);
unsigned char *mem_level_join(AsnContext *ctx, void *unused, uint32_t used, uint32_t *size);
void *mem_level_pop(AsnContext *ctx, void *unused, uint32_t used);
unsigned char *mem_level_merge(AsnContext *ctx, void **level, void *unused, uint32_t *room);
void *mem_sort_encodings(AsnContext *ctx, void *level, uint32_t mask);
// The gaps of the sort for `count` entries, largest first (at most 24); their number.
uint32_t mem_sort_gaps(uint32_t count, uint32_t *gaps);

}  // extern "C"

#endif
