// The outermost value of a PDU and the value step every value passes
// through: the remaining tags of its type, then the handler of its kind.
#include <cstring>

#include "asn_ber_trace.h"
#include "asn_memory.h"
#include "asn_trace.h"
#include "ber_decoder.h"

namespace ber {

namespace {

// Kinds whose handler allocates the record itself (its size depends on the
// contents).
bool handler_allocates(const AsnTypeDesc *desc) {
    switch (desc->kind) {
    case KIND_BIT_STRING_INLINE:
    case KIND_OPEN_INLINE:
    case KIND_SET_OF_ARRAY:
    case KIND_SEQUENCE_OF_ARRAY:
    case KIND_OCTET_STRING_INLINE:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_TIME_TEXT:
    case KIND_OID_ARCS_INLINE:
        return true;
    default:
        return kinds::inline_oid(desc);
    }
}

// Primitive kinds, for an outermost value whose tag is replaced.
bool primitive_kind(uint32_t kind) {
    return kind <= 8 || (kind >= 20 && kind <= 30) || (kind >= 53 && kind <= 55) || (kind >= 58 && kind <= 60) ||
           kind == 62 || kind == 63 || kind == 74;
}

// The constructed nesting of a value for as long as its handler runs.
class ConstructedDepth {
public:
    ConstructedDepth(AsnContext *ctx, uint32_t kind) : ctx_(ctx), counted_(asn_depth_enter_constructed(ctx, kind)) {}
    ~ConstructedDepth() {
        if (counted_) asn_depth_leave_constructed(ctx_);
    }
    ConstructedDepth(const ConstructedDepth &) = delete;
    ConstructedDepth &operator=(const ConstructedDepth &) = delete;

private:
    AsnContext *ctx_;
    bool counted_;
};

}  // namespace

void *Decoder::decode_top(const AsnTypeDesc *desc, void *callerRecord) {
    ctx_->pduBytesLeft = -1;
    auto tags = tag_list(desc);
    Header h;
    if (tags.empty() && kinds::open_type(desc->kind)) {
        // An untagged open type takes the whole input: its header is part of it.
        h = read_header(true);
        if (h.length != kIndefinite) ctx_->pduBytesLeft = h.length;
    } else {
        h = read_header(true);
        if (h.length != kIndefinite) ctx_->pduBytesLeft = h.length;
        if (!tags.empty() && tags[0] != h.tag) {
            if (flags_ & CALL_REPLACED_OUTER_TAG) {
                if (tags.size() == 1) h.constructed = !primitive_kind(desc->kind);
                h.tag = tags[0];
            } else {
                fail(MSG_OUTER_TAG_DIFFERS, uint64_t{tags[0]} << 16 | h.tag);
            }
        }
    }
    unsigned char *record = static_cast<unsigned char *>(callerRecord);
    if (!record) {
        if (desc->descFlags & DESC_POINTER)
            record = static_cast<unsigned char *>(alloc(sizeof(void *)));
        else if (!handler_allocates(desc))
            record = static_cast<unsigned char *>(alloc(desc->size ? desc->size : 1));
    }
    return decode_value(desc, record, h);
}

unsigned char *Decoder::decode_value(const AsnTypeDesc *desc, unsigned char *field, const Header &first,
                                     Naming naming) {
    Location location(ctx_, desc, naming);
    auto tags = tag_list(desc);
    // Explicit tags outside the type's own: each wraps the next header exactly.
    constexpr unsigned kMaxWraps = 8;
    Extent wraps[kMaxWraps];
    unsigned wrapCount = 0;
    Header h = first;
    unsigned ownTags = desc->kind == KIND_OPEN_CONTAINED || desc->kind == KIND_OPEN_CONTAINED_ALT
                           ? open_type_own_tags(*this, desc)
                           : static_cast<unsigned>(tags.size());
    bool traced = (ctx_->modeBits & MODE_TRACE_ACTIVE) && ber_traced_kind(desc, ownTags);
    BerTraceLevel levels[kMaxWraps + 1];
    unsigned levelCount = 0;
    auto note_level = [&](const Header &header) {
        if (traced)
            levels[levelCount++] = {header.tag, header.length == kIndefinite ? -1 : header.length, header.constructed};
    };
    note_level(h);
    for (size_t i = 1; i < ownTags; ++i) {
        if (!h.constructed) fail(MSG_CONSTRUCTION_EXPECTED);
        if (wrapCount == kMaxWraps) fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
        Extent wrap = extent_of(h);
        wraps[wrapCount++] = wrap;
        h = read_header(true);
        note_level(h);
        if (h.tag != tags[i]) report_tags(MSG_TAG_DIFFERS, tags[i], h.tag);
        if (!wrap.indefinite && h.length != kIndefinite && h.contents + static_cast<uint32_t>(h.length) != wrap.end)
            fail(MSG_LENGTHS_DO_NOT_NEST);
    }
    if (traced) trace_value(desc, naming, {levels, levelCount}, h);
    BerTraceNesting nesting(depth_, traced);
    unsigned char *record;
    {
        ConstructedDepth constructed(ctx_, desc->kind);
        RelationLevelScope relations(*this, desc);
        Frame frame{desc, field, extent_of(h)};
        if ((desc->descFlags & DESC_POINTER) && !handler_allocates(desc)) frame.field = record_of(frame, desc->size);
        record = dispatch(frame, h);
        // A value held through a pointer is its field (the pointer's place).
        if ((desc->descFlags & DESC_POINTER) && field) record = field;
    }
    while (wrapCount) finish(wraps[--wrapCount]);
    if (!record) fail(MSG_NOT_DECODABLE, NOT_DECODABLE_NO_BLOCK);
    return record;
}

// The value's record, printed at once so that the trace follows the input
// (the records of a decode are never reordered). A primitive value shows its
// contents when they lie in the input window.
void Decoder::trace_value(const AsnTypeDesc *desc, const Naming &naming, std::span<const BerTraceLevel> levels,
                          const Header &innermost) {
    BerTracedValue value{desc, naming.name, naming.number, levels, depth_, nullptr, 0};
    uint32_t available = ctx_->inputEnd - ctx_->inputPos;
    if (!innermost.constructed && innermost.length != kIndefinite &&
        static_cast<uint32_t>(innermost.length) <= available) {
        value.contents = ctx_->inputBase + ctx_->inputPos;
        value.contentsLength = static_cast<uint32_t>(innermost.length);
    }
    ber_trace_value(ctx_, value, false);
    asn_trace_flush(ctx_);
}

unsigned char *Decoder::dispatch(const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_NULL:
    case KIND_ENUMERATED_SIGNED:
    case KIND_BOOLEAN:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED:
        return decode_number(*this, f, h);
    case KIND_BIT_MASK:
    case KIND_BIT_STRING_FIXED:
    case KIND_CHAR_FIXED:
        return decode_bit_mask(*this, f, h);
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        if (h.constructed) fail(MSG_OID_CONSTRUCTED);
        if (kinds::inline_oid(desc)) {
            if (h.length > 225) fail(MSG_OID_TOO_LONG, static_cast<uint64_t>(h.length));
            return decode_inline_content(*this, f, h);
        }
        return decode_counted(*this, f, h);
    case KIND_BIT_STRING:
    case KIND_OCTET_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
    case KIND_HUGE_INTEGER:
        return decode_counted(*this, f, h);
    case KIND_BIT_STRING_INLINE:
    case KIND_OCTET_STRING_INLINE:
    case KIND_CHAR_INLINE:
        return decode_inline_content(*this, f, h);
    case KIND_REAL:
    case KIND_REAL_TEXT:
    case KIND_REAL_CHOICE:
        fail(MSG_NO_REAL_CODEC);
    case KIND_ANY:
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
    case 45:
    case 46:
        return decode_open(*this, f, h);
    case KIND_SET:
        return decode_set(*this, f, h);
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
        return decode_sequence(*this, f, h);
    case KIND_CHOICE:
        return decode_choice(*this, f, h);
    case KIND_SET_OF_ARRAY:
    case KIND_SEQUENCE_OF_ARRAY:
        return decode_inline_array(*this, f, h);
    case KIND_SET_OF:
    case KIND_SEQUENCE_OF:
    case KIND_SET_OF_DLIST:
    case KIND_SEQUENCE_OF_DLIST:
    case KIND_SET_OF_HEADED:
    case KIND_SEQUENCE_OF_HEADED:
        return decode_list(*this, f, h);
    case KIND_SET_OF_POINTER:
    case KIND_SEQUENCE_OF_POINTER:
        return decode_counted_array(*this, f, h);
    case KIND_CHAR_STRING:
    case KIND_TIME_TEXT:
        return decode_text(*this, f, h);
    case KIND_OID_ARCS_INLINE:
    case KIND_OID_ARCS_LIST:
    case KIND_OID_ARCS_POINTER:
        return decode_oid_arcs(*this, f, h);
    case KIND_UTC_TIME:
    case KIND_GENERALIZED_TIME:
        return decode_time(*this, f, h);
    case KIND_CONTAINING:
        return decode_containing(*this, f, h);
    default:
        if (desc->kind >= 31 && desc->kind <= 44) return decode_pieces(*this, f, h);
        fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    }
}

}  // namespace ber
