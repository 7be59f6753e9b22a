// Trace records of the BER family: one line per value decoded while the
// call's trace bit is set, through the context's print routine.
#include <cstdio>

#include "asn_trace.h"
#include "ber_decoder.h"

namespace {

const char *const kClassNames[] = {"UNIVERSAL", "APPLICATION", "CONTEXT", "PRIVATE"};

}  // namespace

extern "C" void ber_print_trace(AsnContext *ctx, const BerTraceRecord *record) {
    if (!ctx || !record) return;
    char line[256];
    int n = std::snprintf(line, sizeof line, "%*s", static_cast<int>(2 * record->depth), "");
    if (record->name)
        n += std::snprintf(line + n, sizeof line - n, "%s ", record->name);
    else if (record->number)
        n += std::snprintf(line + n, sizeof line - n, "[%d] ", record->number);
    if (n < static_cast<int>(sizeof line)) {
        if (record->length < 0)
            n += std::snprintf(line + n, sizeof line - n, "%s %u, indefinite length", kClassNames[record->tag >> 14],
                               record->tag & 0x3FFFu);
        else
            n += std::snprintf(line + n, sizeof line - n, "%s %u, length %d", kClassNames[record->tag >> 14],
                               record->tag & 0x3FFFu, record->length);
    }
    if (n < static_cast<int>(sizeof line))
        std::snprintf(line + n, sizeof line - n, "%s%s%s\n", record->constructed ? ", constructed" : "",
                      record->typeName ? ": " : "", record->typeName ? record->typeName : "");
    asn_trace_printf(ctx, "%s", line);
}
