// The value step: identifier and length octets around the contents that the
// step of each kind writes, back to front (definite lengths) or front to
// back (indefinite lengths), and the path frames of the diagnostics.
#include "asn_ber_trace.h"
#include "asn_support.h"
#include "ber_encoder.h"

namespace ber_encoder {

namespace {

// Kinds 31 through 44 inclusive go to encode_pieces and are constructed, except under CER, where
// the form is settled per value.
bool is_piece_kind(uint32_t kind) {
    return kind >= 31 && kind <= 44;
}

bool is_stored_known(uint32_t kind) {
    return kind == KIND_OPEN_CONTAINED || kind == KIND_OPEN_CONTAINED_ALT;
}

// The stored encoding and decoded value of kinds 64 and 65.
struct StoredKnown {
    uint32_t length;
    const unsigned char *encoding;
    const void *decoded;
};

// memcpy reads the AsnOpenType out of the field without relying on the field's alignment.
StoredKnown read_stored_known(const unsigned char *field) {
    AsnOpenType open;
    std::memcpy(&open, field, sizeof open);
    return {open.length, open.encoding, open.decoded};
}

// The tag code of identifier octets that stored_header has accepted.
uint16_t stored_tag(const unsigned char *identifier) {
    // Low five bits all set mean the number follows in base-128 octets, each with the high bit set
    // except the last. For example, 0x9F 0x81 0x05 gives class bits 2 and number 133, so the code
    // is 0x8085; the constructed bit is dropped.
    uint32_t number = identifier[0] & 0x1F;
    if (number == 0x1F) {
        number = 0;
        for (const unsigned char *p = identifier + 1;; ++p) {
            number = number << 7 | (*p & 0x7F);
            if (!(*p & 0x80)) break;
        }
    }
    return static_cast<uint16_t>((identifier[0] >> 6) << 14 | number);
}

// Definite length octets at the start of `octets`: the length, with the
// octets it takes in *used; -1 when they do not make one.
int64_t read_length(const unsigned char *octets, uint32_t available, uint32_t *used) {
    // Short form: one octet below 0x80 is the length itself, as 0x05 gives 5 with *used 1.
    if (available == 0) return -1;
    if (octets[0] < 0x80) {
        *used = 1;
        return octets[0];
    }
    uint32_t n = octets[0] & 0x7F;
    // Long form needs 1 to 4 length octets, all within available. The result is -1 for the
    // indefinite 0x80 or for an encoding cut short. For example, 0x82 0x01 0x2C gives 300 with
    // *used 3.
    if (n == 0 || n > 4 || n >= available) return -1;
    int64_t length = 0;
    for (uint32_t i = 1; i <= n; ++i) length = length << 8 | octets[i];
    *used = n + 1;
    return length;
}

}  // namespace

int encoding_form(const AsnContext *ctx, const AsnTypeDesc *desc) {
    bool cer = ctx->rules == ASN_CER;
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_BIT_MASK:
    case KIND_NULL:
    case KIND_ENUMERATED_SIGNED:
    case KIND_REAL:
    case KIND_BOOLEAN:
    case KIND_OID_ARCS_INLINE:
    case KIND_OID_ARCS_LIST:
    case KIND_OID_ARCS_POINTER:
    case KIND_UTC_TIME:
    case KIND_GENERALIZED_TIME:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED:
    case KIND_REAL_TEXT:
    case KIND_REAL_CHOICE:
    case KIND_HUGE_INTEGER:
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
    case KIND_TIME_TEXT:
        return 1;
    case KIND_BIT_STRING_FIXED:
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
    case KIND_OCTET_STRING:
    case KIND_OCTET_STRING_INLINE:
    case KIND_CHAR_FIXED:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
    case KIND_CONTAINING:
        // CER returns 0 for strings, so the string step decides per value; the other rules always
        // write them primitive.
        return cer ? 0 : 1;
    case KIND_OPEN_INLINE:
    case KIND_ANY:
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_CHOICE:
    case KIND_SET_OF_ARRAY:
    case KIND_SET_OF:
    case KIND_SET_OF_POINTER:
    case KIND_SEQUENCE_OF_ARRAY:
    case KIND_SEQUENCE_OF:
    case KIND_SEQUENCE_OF_POINTER:
    case 45:
    case 46:
    case KIND_SET_OF_DLIST:
    case KIND_SEQUENCE_OF_DLIST:
    case KIND_OPEN_TYPE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
    case KIND_SET_OF_HEADED:
    case KIND_SEQUENCE_OF_HEADED:
        return 2;
    default:
        if (is_piece_kind(desc->kind)) return cer ? 0 : 2;
        return 0;
    }
}

FrameScope::FrameScope(AsnContext *ctx, const char *typeName, const void *field, uint8_t kind) : ctx_(ctx) {
    // Pushes the frame onto the context's chain; the destructor pops it, so scopes must end in the
    // reverse order of their creation.
    frame_.parent = ctx->currentFrame;
    frame_.typeName = typeName;
    frame_.ctx = ctx;
    frame_.base = const_cast<void *>(field);
    frame_.kind = kind;
    ctx->currentFrame = &frame_;
}

uint32_t Encoder::put_indefinite_headers(const AsnTypeDesc *desc, unsigned levels, int form, bool storedEncoding,
                                         bool retagged) {
    auto tags = tag_list(desc);
    uint32_t written = 0;
    for (unsigned i = 1; i <= levels; ++i) {
        bool innermostWritten = i == levels;
        // Every tag but the innermost one of the descriptor encloses another, so it is
        // constructed; the innermost is constructed only for form 2.
        bool constructed = i < tags.size() || form == 2;
        // A retagged innermost identifier takes its constructed bit from the stored form alone.
        if (retagged && innermostWritten) constructed = form == 2;
        written += put_tag(tags[i - 1], constructed);
        bool primitiveInnermost = i == tags.size() && form == 1;
        // No 0x80 follows a primitive innermost tag, whose length the step writes, nor a retagged
        // one, whose length comes from the stored encoding.
        if (!primitiveInnermost && !(retagged && innermostWritten)) written += put_octet(0x80);
    }
    (void)storedEncoding;
    return written;
}

uint32_t Encoder::encode_value(const AsnTypeDesc *desc, const unsigned char *field) {
    // The frame is named by the descriptor's own name, or by asn_type_name when the descriptor is
    // flagged unnamed or has no name. The frame stays current until this call returns, so nested
    // values find it as their parent.
    FrameScope scope(ctx_, (desc->descFlags & DESC_UNNAMED) || !desc->nameRef ? asn_type_name(desc) : desc->nameRef,
                     field);
    // Counts this value toward kMaxValueDepth. A value whose pointers lead back into itself fails
    // here instead of recursing without end.
    Nesting nesting(*this);
    AsnTypeDesc known;  // a stored-encoding kind encoded from its decoded value
    bool stored = is_stored_known(desc->kind);
    bool retagged = false;
    unsigned skipped = 0;
    if (stored) {
        StoredKnown s = read_stored_known(field);
        // A zero length counts as no stored encoding, the same as a null pointer.
        bool hasEncoding = s.encoding && s.length;
        // With no stored encoding and ENC_DECODED_KNOWN set, the decoded value is encoded through
        // its PDU's descriptor. The copy takes this field's tagsIndex, so the outer tags written
        // are this field's and not the PDU's.
        if (!hasEncoding && (ctx_->encodeFlags & ENC_DECODED_KNOWN)) {
            if (!s.decoded) fail(MSG_NULL_VALUE, 0);
            const AsnTypeDesc *knownType = pdu_type(*this, desc->first);
            if (!knownType) fail(MSG_OPEN_TYPE_UNKNOWN, desc->first);
            known = *knownType;
            known.tagsIndex = desc->tagsIndex;
            desc = &known;
            field = static_cast<const unsigned char *>(s.decoded);
            stored = false;
        } else {
            const AsnTypeDesc *knownType = pdu_type(*this, desc->first);
            if (!knownType) fail(MSG_OPEN_TYPE_UNKNOWN, desc->first);
            // Otherwise the stored encoding already holds the known type's own tags. Those are
            // skipped here, except one when the low bit of dataOffset marks a retag, where the
            // innermost outer tag replaces the stored identifier.
            retagged = desc->dataOffset & 1;
            // For example, a known type with one tag gives skipped 1 and writes every other tag;
            // retagged, it gives skipped 0, and the innermost tag is written in place of the
            // stored one.
            skipped = static_cast<unsigned>(tag_list(knownType).size()) - (retagged ? 1 : 0);
        }
    }
    auto tags = tag_list(desc);
    // With more tags skipped than the descriptor has, no tag is written here.
    unsigned levels = tags.size() > skipped ? static_cast<unsigned>(tags.size()) - skipped : 0;
    int form = encoding_form(ctx_, desc);
    // Filling forwards, a retagged identifier must precede the stored octets with the stored
    // encoding's own form. So form is read from the stored identifier before any header is put.
    if (stored && retagged && forwards_) {
        StoredKnown s = read_stored_known(field);
        if (!s.encoding || !s.length) fail(MSG_NO_OPEN_VALUE);
        int64_t length;
        stored_header(*this, s.encoding, s.length, &form, &length, true);
    }
    TraceLevels trace;
    trace.on =
        (ctx_->modeBits & MODE_TRACE_ACTIVE) && levels && levels <= kMaxTraceLevels && ber_traced_kind(desc, levels);
    uint32_t written = 0;
    // A per-value form (0) writes no headers here, because its step writes them itself.
    if (forwards_ && form != 0) written += put_indefinite_headers(desc, levels, form, stored, retagged);
    // Filling forwards, a constructed value's record comes before its components.
    bool traceBefore = trace.on && forwards_ && (form == 2 || stored);
    if (traceBefore) {
        for (unsigned i = 0; i < levels; ++i) trace.levels[i] = {tags[i], -1, true};
        trace_value(desc, scope.frame(), trace, levels, nullptr, 0);
    }
    // For a pointer layout, the field holds a pointer to the value; the frame base is moved to the
    // value so paths point at it.
    if (desc->descFlags & DESC_POINTER) {
        field = byte_pointer(field);
        if (!field) fail(MSG_NULL_VALUE, 0);
        scope.frame().base = const_cast<unsigned char *>(field);
    }
    uint32_t contents;
    {
        // Trace records of the components nest one level below this value's record for as long as
        // the step runs.
        BerTraceNesting nesting(traceDepth_, trace.on);
        // Form is passed by reference, so a step may settle a per-value form; the header and
        // end-of-contents code below reads form after this call.
        contents = stored ? encode_stored_known(*this, desc, field, retagged) : dispatch(desc, field, form);
    }
    // What the step wrote: the contents octets (backwards), or the length
    // and contents octets of a primitive value (forwards).
    const unsigned char *stepOctets = trace.on ? last_written(contents) : nullptr;
    written += contents;
    // Backwards, each level from innermost out puts its length and then its identifier in front of
    // what is already written. For example, 5 contents octets under two short-form tags give 7
    // octets at the inner level and 9 in all.
    if (!forwards_) {
        uint32_t octets = contents;
        for (unsigned j = levels; j >= 1; --j) {
            // For a retagged innermost level, no length is put here, and its constructed bit comes
            // from the stored encoding's identifier, read again from the field.
            bool innermostRetag = retagged && j == levels;
            // The traced length of a level is the octets inside it: 5 and 7 in the example.
            if (trace.on) trace.levels[j - 1].length = innermostRetag ? -1 : octets;
            if (!innermostRetag) octets += put_length(octets);
            // Every tag but the innermost encloses another tag, so it is constructed whatever the
            // form.
            bool constructed = j < tags.size() || form == 2;
            if (innermostRetag) {
                StoredKnown s = read_stored_known(field);
                int storedForm;
                int64_t length;
                stored_header(*this, s.encoding, s.length, &storedForm, &length, true);
                constructed = storedForm == 2;
            }
            octets += put_tag(tags[j - 1], constructed);
            if (trace.on) {
                trace.levels[j - 1].tag = tags[j - 1];
                trace.levels[j - 1].constructed = constructed;
            }
        }
        written = octets;
        // Filling backwards, a value's record follows those of its components.
        if (trace.on) {
            // Only a primitive value's record shows its contents octets; a constructed one's
            // components already have records.
            bool primitive = !trace.levels[levels - 1].constructed;
            trace_value(desc, scope.frame(), trace, levels, primitive ? stepOctets : nullptr, primitive ? contents : 0);
        }
    } else {
        if (trace.on && !traceBefore) {
            // Outer tags open indefinite lengths; the innermost one is primitive.
            for (unsigned i = 0; i < levels; ++i) trace.levels[i] = {tags[i], -1, i + 1 < levels};
            uint32_t headerOctets = 0;
            // Forwards, the step wrote the length octets before the contents, so the definite
            // length is decoded from the start of those octets.
            int64_t length = stepOctets ? read_length(stepOctets, contents, &headerOctets) : -1;
            trace.levels[levels - 1].length = length;
            // Contents are shown only when the decoded length fits inside what the step wrote.
            bool shown = length >= 0 && headerOctets + static_cast<uint64_t>(length) <= contents;
            trace_value(desc, scope.frame(), trace, levels, shown ? stepOctets + headerOctets : nullptr,
                        shown ? static_cast<uint32_t>(length) : 0);
        }
        // One end-of-contents pair is needed for each 0x80 that put_indefinite_headers wrote. That
        // is every level for a constructed or stored value; for a primitive value, one fewer when
        // the innermost written tag is the value's own primitive tag.
        unsigned opened = form == 2 || stored ? levels : (levels && levels == tags.size() ? levels - 1 : levels);
        // A retagged innermost identifier opened no indefinite length, so it takes no
        // end-of-contents.
        if (retagged && opened) --opened;
        for (unsigned i = 0; i < opened; ++i) written += put_octets(reinterpret_cast<const unsigned char *>("\0\0"), 2);
    }
    return written;
}

const unsigned char *Encoder::last_written(uint32_t n) const {
    // Nothing is returned while measuring, with no output buffer, or when the n octets reach back
    // beyond the current chunk.
    if (measuring() || !outBase_ || n > used_in_chunk()) return nullptr;
    // Forwards, the last n octets end at outPos_; backwards, the output fills from the end, so
    // they begin at outPos_.
    return forwards_ ? outBase_ + outPos_ - n : outBase_ + outPos_;
}

// The value's record, named by the frame its holder set (component or element).
void Encoder::trace_value(const AsnTypeDesc *desc, const PathFrame &frame, const TraceLevels &trace, unsigned levels,
                          const unsigned char *contents, uint32_t length) {
    // The value's own frame names only its type; its component name or element number is set on
    // the enclosing frame.
    const PathFrame *holder = frame.parent;
    BerTracedValue value{desc,
                         holder ? holder->componentName : nullptr,
                         holder ? holder->elementNumber : 0,
                         {trace.levels, levels},
                         traceDepth_,
                         contents,
                         length};
    ber_trace_value(ctx_, value, forwards_);
}

void Encoder::trace_stored(const AsnTypeDesc *desc, const unsigned char *encoding, uint32_t length) {
    // Octets in the memory manager's external store are not read here.
    if (!(ctx_->modeBits & MODE_TRACE_ACTIVE) || !tag_list(desc).empty() || !ctx_->currentFrame ||
        (desc->descFlags & DESC_EXTERNAL_STORE))
        return;
    int form;
    int64_t contentsLength;
    // stored_header gives the identifier-and-length octet count, the form, and the contents
    // length, which is -1 when indefinite.
    uint32_t header = stored_header(*this, encoding, length, &form, &contentsLength, false);
    TraceLevels trace;
    trace.on = true;
    trace.levels[0] = {stored_tag(encoding), contentsLength, form == 2};
    // Only a primitive stored value whose contents fit within length shows them. The record is
    // named through the current frame's parent, like that of any value.
    bool shown = form == 1 && contentsLength >= 0 && header + static_cast<uint64_t>(contentsLength) <= length;
    trace_value(desc, *ctx_->currentFrame, trace, 1, shown ? encoding + header : nullptr,
                shown ? static_cast<uint32_t>(contentsLength) : 0);
}

uint32_t Encoder::dispatch(const AsnTypeDesc *desc, const unsigned char *field, int &form) {
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_ENUMERATED_SIGNED:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED:
    case KIND_NULL:
    case KIND_BOOLEAN:
        return encode_number(*this, desc, field);
    case KIND_REAL:
    case KIND_REAL_TEXT:
    case KIND_REAL_CHOICE:
        // Every real kind fails here, because fail does not return.
        fail(MSG_NO_REAL_ENCODER);
    case KIND_OID_ARCS_INLINE:
    case KIND_OID_ARCS_LIST:
    case KIND_OID_ARCS_POINTER:
        return encode_oid_arcs(*this, desc, field);
    case KIND_UTC_TIME:
    case KIND_GENERALIZED_TIME:
        return encode_time(*this, desc, field);
    case KIND_BIT_MASK:
        return encode_bit_mask(*this, desc, field);
    case KIND_BIT_STRING_FIXED:
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
        return encode_bit_string(*this, desc, field, form, desc);
    case KIND_OCTET_STRING:
    case KIND_OCTET_STRING_INLINE:
    case KIND_CHAR_FIXED:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
    case KIND_HUGE_INTEGER:
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        return encode_string(*this, desc, field, form, desc);
    case KIND_TIME_TEXT:
        return encode_time_text(*this, desc, field, form);
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
        return encode_record(*this, desc, field);
    case KIND_CHOICE:
        return encode_choice(*this, desc, field);
    case KIND_SET_OF_ARRAY:
    case KIND_SET_OF_POINTER:
    case KIND_SEQUENCE_OF_ARRAY:
    case KIND_SEQUENCE_OF_POINTER:
    case KIND_SET_OF:
    case KIND_SET_OF_DLIST:
    case KIND_SET_OF_HEADED:
    case KIND_SEQUENCE_OF:
    case KIND_SEQUENCE_OF_DLIST:
    case KIND_SEQUENCE_OF_HEADED:
        return encode_collection(*this, desc, field);
    case KIND_OPEN_INLINE:
    case KIND_ANY:
        return encode_stored(*this, desc, field);
    case 45:
    case 46:
        return encode_stored_list(*this, desc, field);
    case KIND_OPEN_TYPE:
        return encode_open_type(*this, desc, field);
    case KIND_CONTAINING:
        return encode_containing(*this, desc, field, form);
    default:
        if (is_piece_kind(desc->kind)) return encode_pieces(*this, desc, field, form);
        // Kinds up to 84 are known but have no BER step; higher kinds are unknown. Both fail with
        // the kind as argument.
        fail(desc->kind <= 84 ? MSG_KIND_NOT_ENCODABLE : MSG_KIND_UNKNOWN, desc->kind);
    }
}

}  // namespace ber_encoder
