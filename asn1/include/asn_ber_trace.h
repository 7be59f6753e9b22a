// Trace records of the BER family: what the decoder and the encoder report
// of each value (its naming, tags, lengths and a display of its contents),
// and the family's printer of a finished record.
#ifndef KORVAN_ASN_BER_TRACE_H
#define KORVAN_ASN_BER_TRACE_H

#include <cstdint>
#include <span>

#include "asn_context.h"

extern "C" {

// One tag level of a value: its tag, its length (-1 indefinite or not
// known) and whether that level is constructed.
struct BerTraceLevel {
    uint16_t tag;
    int64_t length;
    bool constructed;
};

// A value as a codec reports it.
struct BerTracedValue {
    const AsnTypeDesc *type;
    const char *name;                       // component identifier, or NULL
    int32_t number;                         // component number or element index (from 1) when unnamed, else 0
    std::span<const BerTraceLevel> levels;  // outermost first
    uint32_t depth;                         // nesting depth of the outermost level
    const unsigned char *contents;          // contents octets of a primitive value, or NULL
    uint32_t contentsLength;
};

// A CHOICE without tags of its own and the open types leave the record to
// the value they contain.
inline bool ber_traced_kind(const AsnTypeDesc *type, size_t ownTags) {
    switch (type->kind) {
    case KIND_CHOICE:
        return ownTags != 0;
    case 45:
    case 46:
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
        return false;
    default:
        return true;
    }
}

// Fills the trace state tag by tag and raises the record's events: in the
// order of the encoding when `forwards`, else innermost first.
void ber_trace_value(AsnContext *ctx, const BerTracedValue &value, bool forwards);

// Writes the display text of a primitive value from its contents octets.
void ber_show_contents(AsnContext *ctx, const AsnTypeDesc *type, const unsigned char *contents, uint32_t length);

// The BER family's printer of a value record (the module link installs it).
void ber_print_trace(AsnContext *ctx, const TraceRecord *record);

}  // extern "C"

// The nesting of traced values while a traced value's contents are walked
// (values without a record of their own add no level).
class BerTraceNesting {
public:
    BerTraceNesting(uint32_t &depth, bool traced) : depth_(depth), traced_(traced) { depth_ += traced_; }
    ~BerTraceNesting() { depth_ -= traced_; }
    BerTraceNesting(const BerTraceNesting &) = delete;
    BerTraceNesting &operator=(const BerTraceNesting &) = delete;

private:
    uint32_t &depth_;
    uint32_t traced_;
};

#endif
