// The print routine of the library and the working trace record: where a
// traced call's text goes, and the record whose display text the writers
// fill.
#include <cstdio>
#include <cstring>

#include "asn_memory.h"
#include "asn_trace.h"

namespace {

constexpr size_t kHookText = 1024;

// A context print hook: the record's first word.
using ContextPrintHook = int (*)(AsnContext *ctx, const char *format, ...);

bool default_print(const AsnContext *ctx) {
    return !ctx->printHook || ctx->printHook == asn_default_print;
}

void release_queue(AsnContext *ctx) {
    AsnTraceState &t = ctx->trace;
    while (TraceRecord *r = t.queue) {
        t.queue = r->next;
        if (r->items) mem_free(ctx, r->items);
        mem_free(ctx, r);
    }
}

void release_record(AsnContext *ctx) {
    AsnTraceState &t = ctx->trace;
    if (t.record && t.record != &t.areaRecord) {
        if (t.record->items) mem_free(ctx, t.record->items);
        mem_free(ctx, t.record);
    } else if (t.record && t.record->items) {
        mem_free(ctx, t.record->items);
    }
    t.record = nullptr;
    t.displayText = nullptr;
    t.displayCapacity = 0;
}

}  // namespace

extern "C" {

int asn_trace_vprintf(AsnContext *ctx, const char *format, va_list args) {
    if (!ctx) {
        int n = std::vprintf(format, args);
        std::fflush(stdout);
        return n;
    }
    // A trace window writes through its log; only a Windows build has one.
    if (ctx->trace.window && ctx->trace.log) return asn_trace_window_print(ctx, format, args);
    if (!ctx->traceFile) return 0;
    if (ctx->specTable && ctx->state && ctx->state->traceVprintf) return ctx->state->traceVprintf(ctx, format, args);
    if (!ctx->trace.contextPrintHook && default_print(ctx)) {
        auto *stream = static_cast<std::FILE *>(ctx->traceFile);
        int n = std::vfprintf(stream, format, args);
        std::fflush(stream);
        return n;
    }
    // The hooks are printf-like: they get the formatted text, so that no
    // argument is read beyond those the caller passed.
    char text[kHookText];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) return n;
    if (ctx->trace.contextPrintHook) {
        ContextPrintHook hook;
        std::memcpy(&hook, ctx->trace.contextPrintHook, sizeof hook);
        return hook(ctx, "%s", text);
    }
    return ctx->printHook(ctx->traceFile, "%s", text);
}

AsnTraceTarget asn_trace_context_target(const AsnContext *ctx) {
    if (!ctx) return {};
    return {ctx->trace.contextPrintHook, ctx->traceFile};
}

AsnTraceTarget asn_trace_state_target(const AsnContext *ctx) {
    if (!ctx) return {};
    const void *hook = ctx->state ? reinterpret_cast<const void *>(ctx->state->traceVprintf) : nullptr;
    return {hook, ctx->traceFile};
}

int64_t asn_trace_flag_word(const AsnContext *ctx) {
    return ctx ? static_cast<int64_t>(ctx->trace.flagWord) : -1;
}

int asn_trace_printf(AsnContext *ctx, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = asn_trace_vprintf(ctx, format, args);
    va_end(args);
    return n;
}

void asn_trace_begin(AsnContext *ctx) {
    if (!ctx) return;
    release_record(ctx);
    release_queue(ctx);
    AsnTraceState &t = ctx->trace;
    uint32_t capacity = TRACE_INLINE_CAPACITY;
    if (ctx->displayLimit && ctx->displayLimit + 5 > TRACE_INLINE_CAPACITY) capacity = ctx->displayLimit + 5;
    if (ctx->blockSize && ctx->blockSize < capacity + TRACE_HEADER_BYTES)
        capacity = ctx->blockSize < TRACE_HEADER_BYTES + TRACE_INLINE_CAPACITY + 1
                       ? TRACE_INLINE_CAPACITY
                       : ctx->blockSize - TRACE_HEADER_BYTES;
    std::memset(t.area, 0, sizeof t.area);
    t.record = &t.areaRecord;
    t.displayCapacity = TRACE_INLINE_CAPACITY;
    if (capacity > TRACE_INLINE_CAPACITY) {
        auto *block = static_cast<TraceRecord *>(ctx->hookAllocate(ctx, TRACE_RECORD_HEADER + capacity + 1));
        if (block) {
            std::memset(static_cast<void *>(block), 0, TRACE_RECORD_HEADER + capacity + 1);
            t.record = block;
            t.displayCapacity = capacity;
        }
    }
    t.displayText = t.record->text;
    t.idA = t.idB = t.idC = 0;
    t.type = nullptr;
    t.itemValue = -1;
    t.itemTag = 0;
    t.position = 0;
    t.flagByte = 0;
    t.itemsOutstanding = 0;
    t.itemsForwards = 0;
}

void asn_trace_end(AsnContext *ctx) {
    if (!ctx) return;
    release_record(ctx);
    release_queue(ctx);
}

}  // extern "C"
