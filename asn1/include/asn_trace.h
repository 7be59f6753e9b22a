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

// The working record of a traced call: its display capacity from the
// display limit and the block size, in the context's own area or a block.
void asn_trace_begin(AsnContext *ctx);
// Releases the working record's block and the queued records.
void asn_trace_end(AsnContext *ctx);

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

#endif
