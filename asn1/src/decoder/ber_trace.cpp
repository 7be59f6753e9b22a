// The BER family's printer of trace records: one line per value, indented
// by its nesting depth, with its name, each tag's class, number and length,
// its type and the display of its contents.
#include <algorithm>
#include <cstdio>

#include "asn_ber_trace.h"
#include "asn_trace.h"

namespace {

const char *const kClassNames[] = {"UNIVERSAL", "APPLICATION", "CONTEXT", "PRIVATE"};

// Appends to a line, keeping what fits.
class Line {
public:
    template <class... Args>
    void add(const char *format, Args... args) {
        if (used_ >= sizeof text_ - 1) return;
        int n = std::snprintf(text_ + used_, sizeof text_ - used_, format, args...);
        if (n > 0) used_ = std::min<size_t>(used_ + static_cast<size_t>(n), sizeof text_ - 1);
    }
    const char *text() const { return text_; }

private:
    char text_[512] = {};
    size_t used_ = 0;
};

}  // namespace

extern "C" void ber_print_trace(AsnContext *ctx, const TraceRecord *record) {
    if (!ctx || !record) return;
    Line line;
    line.add("%*s", static_cast<int>(2 * record->position), "");
    if (record->idA)
        line.add("%s ", reinterpret_cast<const char *>(record->idA));
    else if (record->idB)
        line.add("[%u] ", static_cast<uint32_t>(record->idB));
    const auto *items = static_cast<const TraceItem *>(record->items);
    for (uint32_t i = 0; items && i < record->itemCount; ++i) {
        const TraceItem &item = items[i];
        line.add("%s%s %u", i ? ", " : "", kClassNames[item.tag >> 14], item.tag & 0x3FFFu);
        if (item.flags & 1)
            line.add(" length %u", item.value);
        else
            line.add(" indefinite length");
    }
    if (!(record->flags & 1)) line.add(" constructed");
    const char *type = record->typeName ? record->typeName : record->displayTypeName;
    if (type) line.add(": %s", type);
    if (record->openType) line.add(" (stored encoding)");
    bool shown = record->text[0] != 0;
    asn_trace_printf(ctx, "%s%s%s\n", line.text(), shown ? " = " : "", shown ? record->text : "");
}
