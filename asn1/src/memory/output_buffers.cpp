// The encoder's output half of the memory manager. An output level is an
// allocation table of chunks {start, size, used}: the manager's own chunks,
// or the caller's buffer as its only entry. Forwards a chunk fills from its
// start; backwards from its end, so its valid octets are its last `used`
// ones. The encoder keeps its position in the current chunk and hands the
// octets it used there to every operation that changes chunks ("used");
// the entry's count grows by them.
#include <algorithm>
#include <cstring>

#include "asn_errors.h"
#include "asn_memory.h"

namespace {

constexpr uint8_t kForwards = 0x01;
constexpr uint8_t kOwnChunks = 0x02;
constexpr uint32_t kDefaultChunk = 4064;

AsnAllocTable *as_level(void *handle) {
    return static_cast<AsnAllocTable *>(handle);
}

unsigned char *bytes(const AsnAllocEntry &entry) {
    return static_cast<unsigned char *>(entry.pointer);
}

AsnAllocEntry &current(AsnAllocTable *level) {
    return level->entries[level->count - 1];
}

bool forwards(const AsnAllocTable *level) {
    return level->flags & kForwards;
}

uint32_t chunk_size(const AsnContext *ctx) {
    return ctx->blockSize ? ctx->blockSize : kDefaultChunk;
}

AsnAllocTable *open_level(AsnContext *ctx, uint8_t flags) {
    AsnAllocTable *level = mem_table_push(ctx, &ctx->outputTables);
    level->flags = flags;
    return level;
}

// Appends a fresh chunk of the manager's size to an own-chunk level; the
// level may move, so the caller's handle follows it.
unsigned char *append_chunk(AsnContext *ctx, AsnAllocTable **level) {
    *level = mem_table_room(ctx, *level);
    uint32_t size = chunk_size(ctx);
    void *chunk = mem_alloc(ctx, size, false);
    (*level)->entries[(*level)->count++] = {chunk, size, 0};
    return static_cast<unsigned char *>(chunk);
}

uint32_t level_length(const AsnAllocTable *level) {
    uint64_t length = 0;
    for (uint32_t i = 0; i < level->count; ++i) length += level->entries[i].used;
    if (length > UINT32_MAX) throw AsnLeave{ASN_RC_LIMIT, false};
    return static_cast<uint32_t>(length);
}

// The used octets of every chunk in the order of the finished encoding:
// forwards first chunk to last, each from its start; backwards last chunk to
// first, each from its end.
void copy_joined(const AsnAllocTable *level, unsigned char *out) {
    for (uint32_t k = 0; k < level->count; ++k) {
        const AsnAllocEntry &e = level->entries[forwards(level) ? k : level->count - 1 - k];
        const unsigned char *from = forwards(level) ? bytes(e) : bytes(e) + e.size - e.used;
        if (e.used) std::memcpy(out, from, e.used);
        out += e.used;
    }
}

void release_chunks(AsnContext *ctx, AsnAllocTable *level, uint32_t from) {
    for (uint32_t i = from; i < level->count; ++i) {
        AsnAllocEntry &e = level->entries[i];
        if (e.pointer && e.size) mem_free(ctx, e.pointer);
        e = {nullptr, 0, 0};
    }
    if (level->count > from) level->count = from;
}

void release_level(AsnContext *ctx, AsnAllocTable *level) {
    if (level->flags & kOwnChunks) release_chunks(ctx, level, 0);
    mem_table_unlink(ctx, level, false);
}

// Joins an own-chunk level into one block that becomes its only entry, so a
// raise after this still finds it in the level; 0 octets leave no entry.
uint32_t join_level(AsnContext *ctx, AsnAllocTable *level) {
    uint32_t length = level_length(level);
    void *block = length ? mem_alloc(ctx, length, false) : nullptr;
    if (block) copy_joined(level, static_cast<unsigned char *>(block));
    release_chunks(ctx, level, 0);
    if (block) level->entries[level->count++] = {block, length, length};
    return length;
}

// The compressed frame of a joined encoding: its length and the compressed
// length as base-128 numbers, then the compressed octets; in the caller's
// buffer put aside at the start when one was given (at its start or end),
// else in a new block that replaces the joined one in the level.
uint32_t compress_output(AsnContext *ctx, AsnAllocTable *level, uint32_t length, int atStart, unsigned char **out) {
    AsnContextState *state = ctx->state;
    if (!state || !state->compressHook || !state->compressArg) mem_error(ctx, MEM_NO_COMPRESSION_HOOK, 0);
    using BoundFn = uint32_t (*)(AsnContext *, uint32_t, void *);
    uint32_t room = state->compressBoundHook
                        ? reinterpret_cast<BoundFn>(state->compressBoundHook)(ctx, length, state->compressArg)
                        : length + length / 1000 + 13;
    auto *packed = static_cast<unsigned char *>(mem_alloc(ctx, room, false));
    uint32_t packedSize = room;
    const void *plain = length ? level->entries[0].pointer : nullptr;
    if (int rc = state->compressHook(ctx, packed, &packedSize, plain, length, state->compressArg)) {
        mem_free(ctx, packed);
        mem_error(ctx, MEM_COMPRESSION_FAILED, static_cast<uint64_t>(static_cast<int64_t>(rc)));
    }
    uint32_t head1 = asn_base128_size(length), head2 = asn_base128_size(packedSize);
    uint64_t framed = uint64_t{head1} + head2 + packedSize;
    unsigned char *target;
    if (ctx->outputBuffer) {
        if (framed > ctx->outputSize) {
            mem_free(ctx, packed);
            mem_error(ctx, MEM_AREA_TOO_SMALL, ctx->outputSize);
        }
        target = ctx->outputBuffer + (atStart ? 0 : ctx->outputSize - framed);
    } else {
        target = static_cast<unsigned char *>(ctx->hookAllocate(ctx, framed));
        if (!target) {
            mem_free(ctx, packed);
            mem_error(ctx, MEM_ALLOCATOR_NULL, framed);
        }
    }
    asn_write_base128(target, length, head1);
    asn_write_base128(target + head1, packedSize, head2);
    std::memcpy(target + head1 + head2, packed, packedSize);
    mem_free(ctx, packed);
    release_chunks(ctx, level, 0);
    *out = target;
    return static_cast<uint32_t>(framed);
}

bool greater(const AsnAllocEntry &a, const AsnAllocEntry &b, uint32_t mask) {
    const unsigned char *x = bytes(a), *y = bytes(b);
    uint32_t common = std::min(a.used, b.used);
    if (mask == 0) {
        int c = common ? std::memcmp(x, y, common) : 0;
        return c != 0 ? c > 0 : a.used > b.used;
    }
    if (a.used == 0 || b.used == 0) return b.used < a.used;
    unsigned fx = x[0] | mask, fy = y[0] | mask;
    if (fx != fy) return fx > fy;
    return std::memcmp(x + 1, y + 1, common - 1) > 0;
}

}  // namespace

extern "C" {

uint32_t mem_sort_gaps(uint32_t count, uint32_t *gaps) {
    if (count < 2) return 0;
    // (d, c) climb the Fibonacci numbers two at a time while c fits the count.
    uint64_t d = 1, c = 2;
    while (c <= count) {
        uint64_t next = d + c;
        c = d + 2 * c;
        d = next;
    }
    uint64_t below = c - d;    // the Fibonacci number before d
    uint64_t gap = d - below;  // 2d - c
    uint64_t previous = below - gap;
    uint32_t n = 0;
    for (;;) {
        gaps[n++] = static_cast<uint32_t>(gap);
        if (gap == 1) return n;
        uint64_t next = gap - previous;  // the Fibonacci number two below the gap
        previous -= next;
        gap = next;
    }
}

unsigned char *mem_output_begin(AsnContext *ctx, void **buffer, uint32_t *size, int forwardsFlag) {
    if ((*buffer == nullptr) != (*size == 0)) mem_error(ctx, MEM_INCONSISTENT, *size);
    mem_stack_release(ctx);
    ctx->stackChunkBytes = ctx->blockSize ? std::max<uint32_t>(ctx->blockSize / 32 * 32, 32) : kDefaultChunk;
    ctx->stackChunkWords = ctx->stackChunkBytes / sizeof(uintptr_t);
    ctx->outputBuffer = nullptr;
    ctx->outputSize = 0;
    if (ctx->encodeFlags & 0x40) {
        *buffer = nullptr;
        return nullptr;
    }
    auto *caller = static_cast<unsigned char *>(*buffer);
    if (caller && (ctx->encodeFlags & FLAG_COMPRESSED)) {
        ctx->outputBuffer = caller;
        ctx->outputSize = *size;
        caller = nullptr;
    }
    uint8_t direction = forwardsFlag ? kForwards : 0;
    AsnAllocTable *level = open_level(ctx, caller ? direction : direction | kOwnChunks);
    unsigned char *first;
    if (caller) {
        level->entries[level->count++] = {caller, *size, 0};
        first = caller;
    } else {
        first = append_chunk(ctx, &level);
        *size = current(level).size;
    }
    *buffer = level;
    return first;
}

unsigned char *mem_output_next_chunk(AsnContext *ctx, void **handle, uint32_t used, uint32_t *size) {
    AsnAllocTable *level = as_level(*handle);
    current(level).used += used;
    if (!(level->flags & kOwnChunks)) mem_error(ctx, MEM_AREA_TOO_SMALL, current(level).size);
    unsigned char *chunk = append_chunk(ctx, &level);
    *handle = level;
    *size = current(level).size;
    return chunk;
}

unsigned char *mem_output_write(AsnContext *ctx, const unsigned char **source, void **handle, uint32_t *used,
                                uint32_t length) {
    AsnAllocTable *level = as_level(*handle);
    bool fwd = forwards(level);
    AsnAllocEntry *e = &current(level);
    e->used += *used;
    const unsigned char *from = *source;
    if (!(level->flags & kOwnChunks)) {
        if (length > e->size - e->used) mem_error(ctx, MEM_AREA_TOO_SMALL, e->size);
        if (length) std::memcpy(fwd ? bytes(*e) + e->used : bytes(*e) + e->size - e->used - length, from, length);
        e->used += length;
        *used = e->size - e->used;
        return fwd ? bytes(*e) + e->used : bytes(*e);
    }
    uint32_t left = length;
    while (left) {
        if (e->used == e->size) {
            append_chunk(ctx, &level);
            e = &current(level);
        }
        uint32_t n = std::min(left, e->size - e->used);
        if (fwd)
            std::memcpy(bytes(*e) + e->used, from + (length - left), n);
        else
            std::memcpy(bytes(*e) + e->size - e->used - n, from + left - n, n);
        e->used += n;
        left -= n;
    }
    unsigned char *chunk = append_chunk(ctx, &level);
    *handle = level;
    *used = current(level).size;
    return chunk;
}

uint32_t mem_output_finish(AsnContext *ctx, void **handle, uint32_t used, int atStart) {
    mem_stack_release(ctx);
    AsnAllocTable *level = as_level(*handle);
    if (!level) return 0;
    if (level->count) current(level).used += used;
    uint32_t length;
    unsigned char *encoding = nullptr;
    if (level->flags & kOwnChunks) {
        length = join_level(ctx, level);
        if (length) encoding = bytes(level->entries[0]);
        if (ctx->encodeFlags & FLAG_COMPRESSED) length = compress_output(ctx, level, length, atStart, &encoding);
        level->count = 0;  // the block now belongs to the caller
    } else {
        AsnAllocEntry &e = current(level);
        length = e.used;
        unsigned char *at = forwards(level) ? bytes(e) : bytes(e) + e.size - length;
        encoding = atStart ? bytes(e) : bytes(e) + e.size - length;
        if (length && at != encoding) std::memmove(encoding, at, length);
    }
    mem_table_unlink(ctx, level, false);
    *handle = encoding;
    return length;
}

void mem_output_discard(AsnContext *ctx) {
    while (ctx->outputTables) release_level(ctx, ctx->outputTables);
}

unsigned char *mem_level_push(AsnContext *ctx, void **handle, uint32_t used, uint32_t *size) {
    AsnAllocTable *below = as_level(*handle);
    AsnAllocEntry &e = current(below);
    e.used += used;
    if (e.used == 0 && (below->flags & kOwnChunks)) {
        mem_free(ctx, e.pointer);
        e = {nullptr, 0, 0};
        --below->count;
    }
    uint8_t flags = (below->flags & kForwards) | kOwnChunks;
    open_level(ctx, flags);  // collects the pieces
    AsnAllocTable *working = open_level(ctx, flags);
    unsigned char *chunk = append_chunk(ctx, &working);
    *handle = working;
    *size = current(working).size;
    return chunk;
}

unsigned char *mem_level_join(AsnContext *ctx, void *, uint32_t used, uint32_t *size) {
    AsnAllocTable *working = ctx->outputTables;
    current(working).used += used;
    uint32_t length = level_length(working);
    if (length) {
        AsnAllocTable *collecting = mem_table_room(ctx, working->next);
        void *piece = mem_alloc(ctx, length, false);
        copy_joined(working, static_cast<unsigned char *>(piece));
        collecting->entries[collecting->count++] = {piece, length, length};
    }
    release_chunks(ctx, working, 1);
    working->entries[0].used = 0;
    *size = working->entries[0].size;
    return bytes(working->entries[0]);
}

void *mem_level_pop(AsnContext *ctx, void *, uint32_t used) {
    uint32_t size;
    mem_level_join(ctx, nullptr, used, &size);
    release_level(ctx, ctx->outputTables);
    return ctx->outputTables;
}

unsigned char *mem_level_merge(AsnContext *ctx, void **handle, void *, uint32_t *room) {
    AsnAllocTable *collecting = ctx->outputTables;
    bool fwd = forwards(collecting);
    uint32_t pieces = collecting->count;
    unsigned char *resume;
    if (collecting->next->flags & kOwnChunks) {
        // The pieces become chunks of the level below, in the order the
        // finished encoding reads them back.
        for (uint32_t k = 0; k < pieces; ++k) {
            AsnAllocEntry &piece = collecting->entries[fwd ? k : pieces - 1 - k];
            AsnAllocTable *below = mem_table_room(ctx, collecting->next);
            below->entries[below->count++] = piece;
            piece = {nullptr, 0, 0};
        }
        AsnAllocTable *below = collecting->next;
        resume = append_chunk(ctx, &below);
        *room = current(below).size;
    } else {
        AsnAllocEntry &e = current(collecting->next);
        uint64_t total = 0;
        for (uint32_t k = 0; k < pieces; ++k) total += collecting->entries[k].used;
        if (total > e.size - e.used) mem_error(ctx, MEM_AREA_TOO_SMALL, e.size);
        for (uint32_t k = 0; k < pieces; ++k) {
            const AsnAllocEntry &piece = collecting->entries[fwd ? k : pieces - 1 - k];
            std::memcpy(fwd ? bytes(e) + e.used : bytes(e) + e.size - e.used - piece.used, piece.pointer, piece.used);
            e.used += piece.used;
        }
        *room = e.size - e.used;
        resume = fwd ? bytes(e) + e.used : bytes(e);
    }
    release_level(ctx, collecting);
    *handle = ctx->outputTables;
    return resume;
}

void *mem_sort_encodings(AsnContext *, void *handle, uint32_t mask) {
    AsnAllocTable *level = as_level(handle);
    uint32_t gaps[24];
    uint32_t gapCount = mem_sort_gaps(level->count, gaps);
    AsnAllocEntry *e = level->entries;
    for (uint32_t g = 0; g < gapCount; ++g) {
        uint32_t gap = gaps[g];
        for (uint32_t i = gap; i < level->count; ++i) {
            AsnAllocEntry moving = e[i];
            uint32_t j = i;
            while (j >= gap && greater(e[j - gap], moving, mask)) {
                e[j] = e[j - gap];
                j -= gap;
            }
            e[j] = moving;
        }
    }
    return level;
}

}  // extern "C"
