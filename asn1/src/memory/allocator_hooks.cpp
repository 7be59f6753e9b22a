// The user's allocator behind the memory manager: process-wide defaults,
// the hook words every other part allocates through, and the one place
// where a memory failure becomes a raised message.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "asn_errors.h"
#include "memory_internal.h"

namespace asnmem {

namespace {

void *default_alloc(size_t size) {
    return std::malloc(size);
}
void *default_realloc(void *, size_t) {
    return nullptr;
}
void default_free(void *block) {
    std::free(block);
}

// Process-wide defaults taken where a context has none.
struct Defaults {
    uint32_t displayLimit = 35;
    uint32_t blockSize = 0;
    uint32_t furtherWord = 0;
} defaults;

}  // namespace

void *hook_allocate(AsnContext *ctx, size_t size) {
    return ctx->allocFn(size);
}
void hook_release(AsnContext *ctx, void *block) {
    ctx->freeFn(block);
}
void *hook_reallocate(AsnContext *ctx, void *block, size_t size) {
    return ctx->reallocFn ? ctx->reallocFn(block, size) : nullptr;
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

void free_slot(AsnContext *ctx, void *block) {
    mem_free(ctx, block);
}

}  // namespace asnmem

using namespace asnmem;

extern "C" {

int asn_default_print(void *stream, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = std::vfprintf(static_cast<FILE *>(stream), format, args);
    va_end(args);
    return n;
}

int mem_setup(AsnContext *ctx) {
    if (!ctx->allocFn) ctx->allocFn = default_alloc;
    if (!ctx->freeFn) ctx->freeFn = default_free;
    if (!ctx->reallocFn) ctx->reallocFn = default_realloc;
    ctx->displayLimit = defaults.displayLimit;
    ctx->blockSize = defaults.blockSize;
    ctx->furtherWord = defaults.furtherWord;
    if (!ctx->traceFile) ctx->traceFile = stdout;
    if (!ctx->printHook) ctx->printHook = asn_default_print;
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
