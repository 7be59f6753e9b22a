// The memory manager: user allocator hooks, the decoded-value area, tracked
// work blocks, the word stack, bounds-checked input and compressed input.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asn_errors.h"
#include "asn_free.h"
#include "asn_memory.h"

namespace {

constexpr uint32_t kDefaultChunk = 4064;
constexpr uint32_t kMaxRounded = 0x7FFFFFFF;
// Tracked blocks carry their table index in a header; 8 bytes keep the
// handle aligned for any record on either build.
constexpr uint32_t kTrackedHeader = 8;

void *default_alloc(size_t size) {
    return std::malloc(size);
}
void *default_realloc(void *, size_t) {
    return nullptr;
}
void default_free(void *block) {
    std::free(block);
}
int default_print(void *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(static_cast<FILE *>(stream), format, args);
    va_end(args);
    return n;
}

void *hook_allocate(AsnContext *ctx, size_t size) {
    return ctx->allocFn(size);
}
void hook_release(AsnContext *ctx, void *block) {
    ctx->freeFn(block);
}
void *hook_reallocate(AsnContext *ctx, void *block, size_t size) {
    return ctx->reallocFn ? ctx->reallocFn(block, size) : nullptr;
}

// Process-wide defaults taken where a context has none.
struct Defaults {
    uint32_t displayLimit = 35;
    uint32_t blockSize = 0;
    uint32_t furtherWord = 0;
} defaults;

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

// Links a new table at the head of a list.
AsnAllocTable *push_table(AsnContext *ctx, AsnAllocTable **head) {
    AsnAllocTable *table = new_table(ctx, 0);
    table->next = *head;
    if (*head) (*head)->backLink = &table->next;
    table->backLink = head;
    *head = table;
    return table;
}

// Makes room for one more entry, doubling the table and repairing the links.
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

// Size checks shared by the decoded-value area and the tracked blocks; the
// rounding is checked after it is done, so sizes near 2^32 cannot wrap.
uint32_t checked_size(AsnContext *ctx, uint32_t size) {
    if (ctx->blockSize && size > ctx->blockSize) mem_error(ctx, MEM_TOO_LARGE, size);
    if (size == 0) mem_error(ctx, MEM_ZERO_SIZE, 0);
    uint64_t rounded = (uint64_t{size} + ctx->alignment - 1) / ctx->alignment * ctx->alignment;
    if (rounded > kMaxRounded) mem_error(ctx, MEM_TOO_LARGE, size);
    return static_cast<uint32_t>(rounded);
}

// --- slots -------------------------------------------------------------------------

const unsigned char *input_open(AsnContext *ctx, const unsigned char **data, uint32_t *length) {
    ctx->inputStart = ctx->inputCurrent = ctx->inputOrigin = *data;
    ctx->inputCallerData = *data;
    ctx->inputCallerLength = *length;
    ctx->inputDecompressed = nullptr;
    ctx->inputFrameLength = 0;
    if (ctx->decodeFlags & FLAG_COMPRESSED) {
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
        ctx->inputStart = ctx->inputCurrent = ctx->inputOrigin = plain;
    }
    ctx->inputAvailable = *length;
    return ctx->inputCurrent;
}

uint32_t input_close(AsnContext *ctx, const unsigned char **end, uint32_t consumed) {
    if (consumed > ctx->inputAvailable) mem_error(ctx, MEM_INPUT_EXHAUSTED, consumed);
    if (ctx->inputDecompressed) {
        uint32_t frame = consumed ? ctx->inputFrameLength : 0;
        *end = ctx->inputCallerData + frame;
        mem_free(ctx, ctx->inputDecompressed);
        ctx->inputDecompressed = nullptr;
        return ctx->inputCallerLength - frame;
    }
    *end = ctx->inputStart + consumed;
    return ctx->inputCallerLength - consumed;
}

int input_more(AsnContext *ctx) {
    mem_error(ctx, MEM_INPUT_EXHAUSTED, 1);
}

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

// Input positions are checked against what is readable before any pointer is formed.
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

void session_begin(AsnContext *ctx) {
    ctx->alignment = 8;
    ctx->blockHeaderSize = kTrackedHeader;
    push_table(ctx, &ctx->sessionTables);
}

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

void free_value_block(AsnContext *ctx, void *block) {
    if (!(ctx->decodeFlags & FLAG_CALLER_BUFFER_VALUES)) mem_free(ctx, block);
}

void result_discard(AsnContext *ctx) {
    release_list(ctx, &ctx->areaTables, true);
    ctx->resultHandedOut = 0;
}

void *slot20(AsnContext *, void *a, void *) {
    return a;
}
void *slot21(AsnContext *, void *, void *b, void *) {
    return b;
}
void slot22(AsnContext *, void *) {}
unsigned char input_byte(AsnContext *, const unsigned char *buffer, uint32_t pos) {
    return buffer[pos];
}
int slot35(AsnContext *, void *, void *) {
    return 0;
}
int return_zero(AsnContext *, void *) {
    return 0;
}
void nothing(AsnContext *) {}
void nothing_with(AsnContext *, void *) {}
int return_48(AsnContext *, void *) {
    return 48;
}
int return_47(AsnContext *, void *) {
    return 47;
}
int return_57(AsnContext *, void *) {
    return 57;
}
int return_56(AsnContext *) {
    return 56;
}
int return_60(AsnContext *, void *) {
    return 60;
}
int return_59(AsnContext *) {
    return 59;
}
int return_zero_ctx(AsnContext *) {
    return 0;
}

AsnContext *set_hooks(AsnContext *ctx, AsnHookAlloc allocate, AsnHookRelease release, AsnHookRealloc reallocate) {
    ctx->hookAllocate = allocate;
    ctx->hookRelease = release;
    ctx->hookReallocate = reallocate;
    return ctx;
}

AsnContext *get_hooks(AsnContext *ctx, AsnHookAlloc *allocate, AsnHookRelease *release, AsnHookRealloc *reallocate) {
    if (allocate) *allocate = ctx->hookAllocate;
    if (release) *release = ctx->hookRelease;
    if (reallocate) *reallocate = ctx->hookReallocate;
    return ctx;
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

void free_slot(AsnContext *ctx, void *block) {
    mem_free(ctx, block);
}

}  // namespace

// One constant table for every context: setting up a context writes nothing
// process-wide, so contexts may be set up on several threads at once.
AsnMemoryOps asn_memory_ops = {
    mem_setup,
    input_open,
    input_close,
    input_more,
    result_begin,
    input_take,
    input_take_at,
    whole_input,
    result_end,
    alloc_result,
    session_begin,
    push,
    pop,
    session_end,
    alloc_block,
    block_ptr,
    block_release,
    free_value_block,
    mem_free_pdu,
    result_discard,
    slot20,
    slot21,
    slot22,
    mem_output_begin,
    mem_output_next_chunk,
    mem_output_write,
    mem_output_finish,
    mem_output_discard,
    mem_level_push,
    mem_level_join,
    mem_level_pop,
    mem_level_merge,
    mem_sort_encodings,
    free_slot,
    input_byte,
    slot35,
    return_zero,
    return_zero,
    return_zero,
    nothing,
    nothing,
    nothing_with,
    return_48,
    return_47,
    return_57,
    return_56,
    return_60,
    return_59,
    return_zero,
    return_zero_ctx,
    set_hooks,
    get_hooks,
    result_skip,
    result_room,
};

extern "C" {

int mem_setup(AsnContext *ctx) {
    if (!ctx->allocFn) ctx->allocFn = default_alloc;
    if (!ctx->freeFn) ctx->freeFn = default_free;
    if (!ctx->reallocFn) ctx->reallocFn = default_realloc;
    ctx->displayLimit = defaults.displayLimit;
    ctx->blockSize = defaults.blockSize;
    ctx->furtherWord = defaults.furtherWord;
    if (!ctx->traceFile) ctx->traceFile = stdout;
    if (!ctx->printHook) ctx->printHook = default_print;
    ctx->hookAllocate = hook_allocate;
    ctx->hookRelease = hook_release;
    ctx->hookReallocate = hook_reallocate;
    ctx->alignment = 8;
    ctx->blockHeaderSize = kTrackedHeader;
    ctx->stackChunkBytes = kDefaultChunk;
    ctx->stackChunkWords = kDefaultChunk / sizeof(uintptr_t);
    return ASN_RC_OK;
}

// A block size also fixes the stack's chunks: rounded down to 32 bytes.
int asn_set_block_size(AsnContext *ctx, uint32_t size) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    ctx->blockSize = size;
    ctx->stackChunkBytes = size ? size / 32 * 32 : kDefaultChunk;
    if (ctx->stackChunkBytes < sizeof(uintptr_t)) ctx->stackChunkBytes = 32;
    ctx->stackChunkWords = ctx->stackChunkBytes / sizeof(uintptr_t);
    return ASN_RC_OK;
}

void *mem_alloc(AsnContext *ctx, size_t size, bool zero) {
    void *block = ctx->hookAllocate(ctx, size);
    if (!block) mem_error(ctx, MEM_ALLOCATOR_NULL, size);
    if (zero) std::memset(block, 0, size);
    return block;
}

void mem_free(AsnContext *ctx, void *block) {
    if (ctx && ctx->hookRelease)
        ctx->hookRelease(ctx, block);
    else
        std::free(block);
}

void mem_error(AsnContext *ctx, int kind, uint64_t argument) {
    static constexpr struct {
        int kind;
        int message;
    } kMap[] = {
        {MEM_INPUT_EXHAUSTED, MSG_MORE_INPUT},
        {MEM_AREA_TOO_SMALL, MSG_BUFFER_FULL},
        {MEM_ZERO_SIZE, MSG_ZERO_ALLOCATION},
        {MEM_TOO_LARGE, MSG_ALLOCATION_TOO_LARGE},
        {MEM_ALLOCATOR_NULL, MSG_OUT_OF_MEMORY},
        {MEM_INCONSISTENT, MSG_INCONSISTENT_CALL},
        {MEM_PASS_7, MSG_MEMORY_KIND_7},
        {MEM_PASS_8, MSG_MEMORY_KIND_8},
        {MEM_NO_COMPRESSION_HOOK, MSG_NO_COMPRESSION_HOOK},
        {MEM_COMPRESSION_FAILED, MSG_COMPRESSION_HOOK_FAILED},
        {MEM_BAD_FRAME, MSG_BAD_COMPRESSION_FRAME},
    };
    int message = MSG_INTERNAL;
    for (const auto &m : kMap)
        if (m.kind == kind) message = m.message;
    asn_raise_via(ctx, message, &argument);
    // A continuable message must not let a failed allocation go on.
    throw AsnLeave{asn_message(message)->returnCode, false};
}

void mem_close(AsnContext *ctx) {
    if (!ctx->hookRelease) return;
    release_list(ctx, &ctx->areaTables, false);
    session_end(ctx);
    mem_stack_release(ctx);
    mem_output_discard(ctx);
}

AsnAllocTable *mem_table_push(AsnContext *ctx, AsnAllocTable **head) {
    return push_table(ctx, head);
}

AsnAllocTable *mem_table_room(AsnContext *ctx, AsnAllocTable *table) {
    return ensure_room(ctx, table);
}

void mem_table_unlink(AsnContext *ctx, AsnAllocTable *table, bool releaseBlocks) {
    unlink_table(ctx, table, releaseBlocks);
}

void mem_stack_release(AsnContext *ctx) {
    if (!ctx->stackTable) return;
    for (uint32_t i = 0; i < ctx->stackTable->count; ++i)
        if (ctx->stackTable->entries[i].pointer) ctx->hookRelease(ctx, ctx->stackTable->entries[i].pointer);
    release_list(ctx, &ctx->stackTable, false);
}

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

int asn_set_relax_flags(AsnContext *ctx, uint32_t flags) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    ctx->relaxFlags = flags;
    return ASN_RC_OK;
}

int64_t asn_get_relax_flags(AsnContext *ctx) {
    return ctx ? int64_t{ctx->relaxFlags} : -1;
}
int64_t asn_get_decode_flags(AsnContext *ctx) {
    return ctx ? int64_t{ctx->decodeFlags} : -1;
}
int64_t asn_get_encode_flags(AsnContext *ctx) {
    return ctx ? int64_t{ctx->encodeFlags} : -1;
}

int asn_get_compression(AsnContext *ctx, AsnCompressFn *compress, AsnCompressFn *decompress, void **argument) {
    if (!ctx || !ctx->state) return ASN_RC_BAD_ARGUMENT;
    if (compress) *compress = ctx->state->compressHook;
    if (decompress) *decompress = ctx->state->decompressHook;
    if (argument) *argument = ctx->state->compressArg;
    return ASN_RC_OK;
}

int asn_release_owned_items(AsnContext *ctx) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    while (AsnOwnedItem *item = ctx->ownedItems) {
        ctx->ownedItems = item->next;
        if (item->kind == 1 || item->kind == 2) mem_free(ctx, item->pointer);
        mem_free(ctx, item);
    }
    ctx->ownedCounts[0] = ctx->ownedCounts[1] = 0;
    return ASN_RC_OK;
}

void *asn_hook_alloc(AsnContext *ctx, size_t size) {
    AsnHookAlloc allocate = nullptr;
    ctx->memOps->getHooks(ctx, &allocate, nullptr, nullptr);
    return allocate ? allocate(ctx, size) : nullptr;
}

void asn_hook_free(AsnContext *ctx, void *block) {
    AsnHookRelease release = nullptr;
    ctx->memOps->getHooks(ctx, nullptr, &release, nullptr);
    if (release && block) release(ctx, block);
}

}  // extern "C"
