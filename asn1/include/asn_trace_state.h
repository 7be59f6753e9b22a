// What a context keeps for its trace: the destinations of the print
// routine, the line index of a trace window, the record the codecs fill
// for each value and the queue of finished records.
#ifndef KORVAN_ASN_TRACE_STATE_H
#define KORVAN_ASN_TRACE_STATE_H

#include <cstddef>
#include <cstdint>

#include "asn_table.h"

extern "C" {

struct AsnContext;

// Record kinds.
enum : uint32_t { TRACE_WIDTHS = 0, TRACE_VALUE = 1, TRACE_SPECIAL = 2, TRACE_TEXT = 3 };

// One item of a value record: a value word, its tag, bit 0 of `flags` set
// when the value word holds something.
struct TraceItem {
    uint32_t value;
    uint16_t tag;
    uint16_t reserved;
    uint32_t flags;
};

// A trace record: this header, then the display text (NUL-terminated). The
// identification words hold what the codec named the value by (a text
// pointer or a number), so they are as wide as a pointer.
struct TraceRecord {
    uint32_t kind;
    TraceRecord *next;  // queue link
    uintptr_t idA;
    const char *typeName;  // the type's own name, NULL when unnamed
    const char *displayTypeName;
    uint32_t unused;
    uint32_t itemCount;
    void *items;  // TraceItem[itemCount] (kind 1), or 32-bit widths (kind 0)
    uintptr_t idC;
    uintptr_t idB;
    uint32_t position;  // nesting depth of the value
    uint32_t flags;     // bit 0: the last tag's value is primitive
    uint32_t openType;
    uint32_t reserved[5];
    char text[1];
};
constexpr uint32_t TRACE_RECORD_HEADER = offsetof(TraceRecord, text);
constexpr uint32_t TRACE_INLINE_CAPACITY = 40;
static_assert(sizeof(TraceItem) == 12);
#if defined(_WIN32) && !defined(_WIN64)
static_assert(TRACE_RECORD_HEADER == 72);
static_assert(offsetof(TraceRecord, idA) == 8 && offsetof(TraceRecord, unused) == 20);
static_assert(offsetof(TraceRecord, itemCount) == 24 && offsetof(TraceRecord, items) == 28);
static_assert(offsetof(TraceRecord, idC) == 32 && offsetof(TraceRecord, idB) == 36);
static_assert(offsetof(TraceRecord, position) == 40 && offsetof(TraceRecord, openType) == 48);
#endif

// Line index of a trace window: file offsets and lengths of its lines.
constexpr uint32_t TRACE_LINES_PER_NODE = 200;
struct TraceLineNode {
    TraceLineNode *previous;
    TraceLineNode *next;
    uint32_t offsets[TRACE_LINES_PER_NODE];
    uint16_t lengths[TRACE_LINES_PER_NODE];
    uint16_t number;
};

struct AsnTraceState {
    // destinations
    void *window;                  // a trace window (HWND) whose log file is `log`
    void *log;                     // FILE * of the window's log
    void *windowRecord;            // what the window's user-data word points at while it paints
    const void *contextPrintHook;  // record whose first word is the context's print hook
    // the window's line index
    TraceLineNode *head;
    TraceLineNode *current;
    uint32_t lineCount;
    uint32_t nodeCount;
    uint32_t partialLength;
    uint8_t partialPending;
    uint8_t logWritten;
    // the working record and the display text written into it
    TraceRecord *record;  // `area` or a block of the session
    char *displayText;
    uint32_t displayCapacity;
    union {
        TraceRecord areaRecord;
        unsigned char area[TRACE_RECORD_HEADER + TRACE_INLINE_CAPACITY + 1];
    };
    // what the codecs fill before each event
    uintptr_t idA, idB, idC;
    const AsnTypeDesc *type;
    int64_t itemValue;  // negative: none
    uint16_t itemTag;   // 0: none
    uint32_t position;
    uint8_t flagByte;
    uint32_t itemsOutstanding;
    uint8_t itemsForwards;  // items were asked for with mode 1
    // finished records, newest first
    TraceRecord *queue;
    // bits 2-7: indentation that counts against the display capacity
    uint32_t flagWord;
};

}  // extern "C"

#endif
