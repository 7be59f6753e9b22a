// Trace output and value display: the print routine of the library, the
// working trace record with its display text, and the writers that show a
// value in that text within the display limit and the record's capacity.
#ifndef KORVAN_ASN_TRACE_H
#define KORVAN_ASN_TRACE_H

#include <cstdarg>
#include <cstdint>

#include "asn_context.h"

extern "C" {

// Prints through the context's destination: its trace window's log, the
// state's print hook, the context or print hooks, or its trace stream.
// Without a context, standard output. The number of characters printed.
int asn_trace_printf(AsnContext *ctx, const char *format, ...);
int asn_trace_vprintf(AsnContext *ctx, const char *format, va_list args);

// The trace window's branch of the print routine: the text appended to the
// window's log, its lines indexed, the window repainted per complete line.
int asn_trace_window_print(AsnContext *ctx, const char *format, va_list args);
// Releases the window's line index (when the context ends).
void asn_trace_window_release(AsnContext *ctx);

// What a caller set as the trace's destination, for printing of its own:
// the context print hook record or the state's print routine, each with the
// trace stream; and the trace state's flag word (-1 without a context).
struct AsnTraceTarget {
    const void *hook;
    void *traceFile;
};
AsnTraceTarget asn_trace_context_target(const AsnContext *ctx);
AsnTraceTarget asn_trace_state_target(const AsnContext *ctx);
int64_t asn_trace_flag_word(const AsnContext *ctx);

// The working record of a traced call: its display capacity from the
// display limit and the block size, in the context's own area or a block.
void asn_trace_begin(AsnContext *ctx);
// Releases the working record's block and the queued records.
void asn_trace_end(AsnContext *ctx);

// The trace records. A codec names the value (`asn_trace_set`), asks for
// one item per tag (`asn_trace_items`), then fills the state's type, item
// tag and value, position and flag byte and raises one event per tag. A
// finished record prints at once while the encoder fills forwards, else it
// is queued; `asn_trace_flush` prints the queue newest first.
void asn_trace_set(AsnContext *ctx, uintptr_t a, uintptr_t b, uintptr_t c);
void asn_trace_items(AsnContext *ctx, uint32_t count, uint32_t mode);
void asn_trace_event(AsnContext *ctx);
void asn_trace_flush(AsnContext *ctx);
// Prints one record by its kind; a value record through the printer of the
// context's rules (message 63 when none is linked for them).
void asn_trace_dispatch(AsnContext *ctx, const TraceRecord *record, uint32_t length);

// The printers of value records, one per family of rules, filled by the
// module link (only the BER family has one in this library).
using AsnTracePrinter = void (*)(AsnContext *ctx, const TraceRecord *record);
struct AsnTracePrinters {
    AsnTracePrinter ber;  // BER, DER and CER
    AsnTracePrinter per;  // PER aligned and unaligned
    AsnTracePrinter xer;  // XER and CXER
    AsnTracePrinter exer;
};
extern AsnTracePrinters asn_trace_printers;

// Makes room for `need` characters of display text (NUL included): true
// when the text must be shortened to the capacity.
bool asn_display_reserve(AsnContext *ctx, uint32_t need);

// The display writers: each replaces the display text.
void asn_show_text(AsnContext *ctx, const unsigned char *bytes, uint32_t length);
void asn_show_hex(AsnContext *ctx, const unsigned char *bytes, uint32_t length, unsigned unusedBits);
void asn_show_wide(AsnContext *ctx, const void *characters, unsigned unitSize, uint32_t count);
void asn_show_numbers(AsnContext *ctx, const void *values, unsigned width, unsigned stride, uint32_t count);
void asn_show_oid(AsnContext *ctx, const unsigned char *contents, uint32_t length, int form);

// Record header size the capacity computations count (the 32-bit layout).
constexpr uint32_t TRACE_HEADER_BYTES = 72;
constexpr uint32_t TRACE_MAX_NUMBERS = 20;

}  // extern "C"

// The trace of one encode or decode: started when the call asks for it and
// none runs yet (a nested call adds to the running one), ended with it.
class AsnTraceScope {
public:
    AsnTraceScope(AsnContext *ctx, bool requested);
    ~AsnTraceScope();
    AsnTraceScope(const AsnTraceScope &) = delete;
    AsnTraceScope &operator=(const AsnTraceScope &) = delete;

private:
    AsnContext *ctx_;
    bool started_ = false;
};

#endif
