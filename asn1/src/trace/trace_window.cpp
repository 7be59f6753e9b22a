// The trace window's branch of the print routine: the text goes to the end
// of the window's log file, each line's offset and length into the line
// index, and the window is repainted once per complete line.
#include <cstdio>
#include <cstring>

#include "asn_memory.h"
#include "asn_trace.h"
#include "trace_window.h"

namespace {

constexpr size_t kFormatBuffer = 1024;
constexpr char kWriteFailed[] = "The trace log could not be written.";
constexpr char kNoMemory[] = "There is no memory for the trace window's line index.";

void alert(void *window, const char *text) {
    if (kTraceWindowOps.alert) kTraceWindowOps.alert(window, text);
}

// The index entry of a new line: in the current node, or a new one.
bool add_line(AsnContext *ctx, uint32_t offset) {
    AsnTraceState &t = ctx->trace;
    TraceLineNode *node = t.current;
    if (!node || node->number >= TRACE_LINES_PER_NODE) {
        auto *fresh = static_cast<TraceLineNode *>(ctx->hookAllocate(ctx, sizeof(TraceLineNode)));
        if (!fresh) return false;
        std::memset(static_cast<void *>(fresh), 0, sizeof *fresh);
        fresh->previous = node;
        if (node)
            node->next = fresh;
        else
            t.head = fresh;
        t.current = node = fresh;
        ++t.nodeCount;
    }
    node->offsets[node->number] = offset;
    node->lengths[node->number] = 0;
    ++node->number;
    ++t.lineCount;
    if (kTraceWindowOps.setScrollRange) kTraceWindowOps.setScrollRange(t.window, t.lineCount);
    return true;
}

void finish_line(AsnContext *ctx, uint32_t length) {
    AsnTraceState &t = ctx->trace;
    TraceLineNode *node = t.current;
    node->lengths[node->number - 1] = static_cast<uint16_t>(length > 0xFFFF ? 0xFFFF : length);
    if (kTraceWindowOps.repaint) kTraceWindowOps.repaint(t.window, t.windowRecord);
}

}  // namespace

extern "C" int asn_trace_window_print(AsnContext *ctx, const char *format, va_list args) {
    AsnTraceState &t = ctx->trace;
    char text[kFormatBuffer];
    int n = std::vsnprintf(text, sizeof text, format, args);
    if (n <= 0) return 0;
    size_t length = static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
    auto *log = static_cast<std::FILE *>(t.log);
    if (std::fseek(log, 0, SEEK_END) != 0) {
        alert(t.window, kWriteFailed);
        return -1;
    }
    long at = std::ftell(log);
    if (at < 0 || std::fwrite(text, 1, length, log) != length || std::fflush(log) != 0) {
        alert(t.window, kWriteFailed);
        return -1;
    }
    t.logWritten = 1;
    auto offset = static_cast<uint32_t>(at);
    for (size_t start = 0; start < length;) {
        const char *end = static_cast<const char *>(std::memchr(text + start, '\n', length - start));
        size_t stop = end ? static_cast<size_t>(end - text) : length;
        auto piece = static_cast<uint32_t>(stop - start);
        if (t.partialPending) {
            t.partialLength += piece;  // a continuation only extends its line
        } else {
            if (!add_line(ctx, offset + static_cast<uint32_t>(start))) {
                alert(t.window, kNoMemory);
                return -1;
            }
            t.partialLength = piece;
        }
        t.partialPending = 1;
        if (end) {
            finish_line(ctx, t.partialLength);
            t.partialPending = 0;
            t.partialLength = 0;
            start = stop + 1;
        } else {
            start = stop;
        }
    }
    return static_cast<int>(length);
}

extern "C" void asn_trace_window_release(AsnContext *ctx) {
    AsnTraceState &t = ctx->trace;
    while (TraceLineNode *node = t.head) {
        t.head = node->next;
        mem_free(ctx, node);
    }
    t.current = nullptr;
    t.lineCount = t.nodeCount = 0;
    t.partialLength = 0;
    t.partialPending = 0;
}
