// Contents of SEQUENCE OF and SET OF (arrays and linked lists, SET OF
// sorted under DER and CER), of the kinds that carry a value as a stored
// encoding, and of values that embed the encoding of another value.
#include <vector>

#include "asn_memory.h"
#include "entries.h"
#include "ber_encoder.h"

namespace ber_encoder {

namespace {

bool is_set_of(uint32_t kind) {
    return kind == KIND_SET_OF_ARRAY || kind == KIND_SET_OF || kind == KIND_SET_OF_POINTER ||
           kind == KIND_SET_OF_DLIST || kind == KIND_SET_OF_HEADED;
}

bool is_array(uint32_t kind) {
    return kind == KIND_SET_OF_ARRAY || kind == KIND_SEQUENCE_OF_ARRAY || kind == KIND_SET_OF_POINTER ||
           kind == KIND_SEQUENCE_OF_POINTER;
}

bool is_inline_array(uint32_t kind) {
    return kind == KIND_SET_OF_ARRAY || kind == KIND_SEQUENCE_OF_ARRAY;
}

// The first node of a linked list held in a field (a two-pointer head for
// the headed kinds).
const void *first_node(const Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    if (desc->kind == KIND_SET_OF_HEADED || desc->kind == KIND_SEQUENCE_OF_HEADED) {
        const AsnListLayout *layout = e.ctx()->state->listLayout;
        return read_pointer(field + (layout ? layout->words[6] : 0));
    }
    return read_pointer(field);
}

uint64_t node_count(const void *node) {
    uint64_t n = 0;
    for (; node; node = read_pointer(node)) ++n;
    return n;
}

// Visits the elements of an array or list in the order of the direction:
// forwards first to last, backwards last to first (list nodes from the
// manager's stack).
template <class Visit>
void for_each_element(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, uint64_t count, Visit &&visit) {
    if (is_array(desc->kind)) {
        const unsigned char *elements = field + desc->dataOffset;
        if (!is_inline_array(desc->kind)) {
            elements = byte_pointer(elements);
            if (!elements && count) e.fail(MSG_NULL_VALUE, 0);
        }
        for (uint64_t k = 0; k < count; ++k) {
            uint64_t i = e.forwards() ? k : count - 1 - k;
            visit(elements + i * desc->count, i);
        }
        return;
    }
    if (e.forwards()) {
        uint64_t i = 0;
        for (const void *node = first_node(e, desc, field); node; node = read_pointer(node))
            visit(static_cast<const unsigned char *>(node), i++);
        return;
    }
    e.list_count(first_node(e, desc, field));
    uint64_t i = count;
    while (const unsigned char *node = e.list_pop()) visit(node, --i);
}

void put_stored_octets(Encoder &e, const AsnTypeDesc *desc, const unsigned char *encoding, uint64_t length,
                       uint32_t *written) {
    if (length > UINT32_MAX) e.fail(MSG_LENGTH_TOO_LARGE, length);
    auto n = static_cast<uint32_t>(length);
    if (desc->descFlags & DESC_EXTERNAL_STORE) {
        *written += e.put_external(encoding, n, true);
        return;
    }
    if (!encoding) e.fail(MSG_NULL_VALUE, 0);
    *written += e.put_octets(encoding, n);
}

// Ends the context copy of a nested encode and releases its encoding.
class NestedEncode {
public:
    explicit NestedEncode(AsnContext *outer) : outer_(outer) {}
    ~NestedEncode() {
        if (encoding_.data) outer_->memOps->freeValueBlock(outer_, encoding_.data);
        if (copied_) asn_term_context(&inner_);
    }
    NestedEncode(const NestedEncode &) = delete;
    NestedEncode &operator=(const NestedEncode &) = delete;

    // Encodes the contained value under the rules given (-1: the outer ones).
    const AsnBuffer &run(int pdu, const void *value, int32_t rules) {
        std::memset(static_cast<void *>(&inner_), 0, sizeof inner_);
        if (int rc = asn_copy_context(outer_, &inner_)) throw AsnLeave{rc, false};
        copied_ = true;
        inner_.currentFrame = outer_->currentFrame;
        inner_.encodeFlags &= ~(ENC_MEASURE | ENC_CALLER_BUFFER);
        if (rules != -1) asn_set_rules(&inner_, rules);
        int rc = asn_encode(&inner_, pdu, value, &encoding_);
        std::memcpy(outer_->diagText, inner_.diagText, sizeof outer_->diagText);
        if (rc != 0) {
            if (outer_->firstError == 0) outer_->firstError = rc;
            throw AsnLeave{rc, false};
        }
        return encoding_;
    }

private:
    AsnContext *outer_;
    AsnContext inner_;
    bool copied_ = false;
    AsnBuffer encoding_{0, nullptr};
};

}  // namespace

uint32_t encode_collection(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    const AsnTypeDesc *element = e.type(desc->first);
    uint64_t count =
        is_array(desc->kind) ? asn_read_uint(field, desc->lengthWidth) : node_count(first_node(e, desc, field));
    check_size(e, desc, count, is_inline_array(desc->kind) && !(desc->descFlags & DESC_POINTER));
    bool sorted = is_set_of(desc->kind) && e.canonical() && !e.measuring() && count >= 2;
    PathFrame *frame = e.ctx()->currentFrame;
    uint8_t frameKind = frame->kind;
    frame->kind = 1;
    uint32_t written = 0;
    if (sorted) e.level_push();
    uint32_t elementOffset = is_array(desc->kind) ? 0 : desc->dataOffset;
    for_each_element(e, desc, field, count, [&](const unsigned char *at, uint64_t index) {
        frame->elementNumber = static_cast<int32_t>(index + 1);
        written += e.encode_value(element, at + elementOffset);
        if (sorted) e.level_join();
    });
    // Elements in ascending order of their encodings (X.690 11.6).
    if (sorted) e.level_sort_merge(0);
    frame->kind = frameKind;
    frame->elementNumber = 0;
    return written;
}

uint32_t encode_stored(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    uint64_t length = asn_read_uint(field, desc->lengthWidth);
    if (length == 0) e.fail(MSG_EMPTY_STORED);
    uint32_t written = 0;
    const unsigned char *encoding =
        desc->kind == KIND_OPEN_INLINE ? field + desc->dataOffset : byte_pointer(field + desc->dataOffset);
    put_stored_octets(e, desc, encoding, length, &written);
    e.trace_stored(desc, encoding, static_cast<uint32_t>(length));
    return written;
}

uint32_t encode_stored_list(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    // Node: the link word (and a back link for 46), the length, and at
    // dataOffset the pointer to a complete encoding.
    uint32_t lengthAt = desc->kind == 46 ? 2 * sizeof(void *) : sizeof(void *);
    PathFrame *frame = e.ctx()->currentFrame;
    uint32_t written = 0;
    AsnTypeDesc list = *desc;
    list.kind = KIND_SEQUENCE_OF;
    for_each_element(e, &list, field, node_count(read_pointer(field)), [&](const unsigned char *node, uint64_t index) {
        frame->elementNumber = static_cast<int32_t>(index + 1);
        uint64_t length = asn_read_uint(node + lengthAt, desc->lengthWidth);
        if (length == 0) e.fail(MSG_EMPTY_STORED);
        put_stored_octets(e, desc, byte_pointer(node + desc->dataOffset), length, &written);
    });
    frame->elementNumber = 0;
    return written;
}

uint32_t encode_open_type(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    AsnOpenType open;
    std::memcpy(&open, field, sizeof open);
    uint32_t written = 0;
    if (open.encoding && open.length > 0) {
        put_stored_octets(e, desc, open.encoding, open.length, &written);
        return written;
    }
    if (!(e.call_flags() & ENC_OPEN_FROM_VALUE))
        e.fail(open.decoded && open.pdu ? MSG_OPEN_NOT_ENCODED : MSG_NO_OPEN_VALUE);
    if (!open.decoded) e.fail(MSG_NO_OPEN_VALUE);
    if (open.pdu == 0) e.fail(MSG_OPEN_WITHOUT_PDU);
    const AsnTypeDesc *contained = pdu_type(e, open.pdu);
    if (!contained) e.fail(MSG_OPEN_TYPE_UNKNOWN, static_cast<uint64_t>(static_cast<int64_t>(open.pdu)));
    return e.encode_value(contained, static_cast<const unsigned char *>(open.decoded));
}

uint32_t stored_header(const Encoder &e, const unsigned char *start, uint32_t available, int *form, int64_t *length,
                       bool idOnly) {
    if (available == 0) e.fail(MSG_NO_STORED_ENCODING);
    uint32_t n = 1;
    *form = start[0] & 0x20 ? 2 : 1;
    if ((start[0] & 0x1F) == 0x1F) {
        uint32_t number = 0;
        for (;;) {
            if (n >= available) e.fail(MSG_NON_MINIMAL_TAG);
            unsigned char octet = start[n++];
            if (n == 2 && octet == 0x80) e.fail(MSG_NON_MINIMAL_TAG);
            number = number << 7 | (octet & 0x7F);
            if (number > 0x3FFF) e.fail(MSG_TAG_TOO_LARGE, number);
            if (!(octet & 0x80)) break;
        }
        if (number < 31) e.fail(MSG_NON_MINIMAL_TAG);
    }
    if (idOnly) return n;
    if (n >= available) e.fail(MSG_NON_MINIMAL_TAG);
    unsigned char first = start[n++];
    if (first == 0x80) {
        *length = -1;
        return n;
    }
    if (!(first & 0x80)) {
        *length = first;
        return n;
    }
    unsigned octets = first & 0x7F;
    if (octets > 4) e.fail(MSG_NUMBER_TOO_LARGE, octets);
    if (available - n < octets) e.fail(MSG_NON_MINIMAL_TAG);
    int64_t value = 0;
    for (unsigned i = 0; i < octets; ++i) value = value << 8 | start[n++];
    *length = value;
    return n;
}

uint32_t encode_stored_known(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, bool retagged) {
    AsnOpenType stored;
    std::memcpy(&stored, field, sizeof stored);
    if (!stored.encoding || stored.length == 0) e.fail(MSG_NO_STORED_ENCODING);
    uint32_t skip = 0;
    if (retagged) {
        // The value's own last tag replaces the stored identifier octets.
        int form;
        int64_t length;
        skip = stored_header(e, stored.encoding, stored.length, &form, &length, true);
    }
    uint32_t written = 0;
    put_stored_octets(e, desc, stored.encoding + skip, stored.length - skip, &written);
    return written;
}

uint32_t encode_containing(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form) {
    const AsnComponent *comps = e.table().components + desc->first;
    const AsnTypeDesc *stringType = e.type(comps[0].type);
    const unsigned char *stringField = field + comps[0].offset;
    // The string is encoded from a copy of its field, so the caller's record
    // is never changed when the contained value is encoded here.
    std::vector<unsigned char> copy(stringField, stringField + stringType->size);
    NestedEncode nested(e.ctx());
    if (!byte_pointer(stringField + stringType->dataOffset) && desc->count >= 2) {
        const void *decoded = read_pointer(field + comps[1].offset);
        if (decoded) {
            PathFrame *frame = e.ctx()->currentFrame;
            frame->componentName = component_name(e, comps[1]);
            const AsnBuffer &encoding = nested.run(desc->lengthWidth, decoded, desc->bound);
            frame->componentName = nullptr;
            uint64_t length = stringType->kind == KIND_BIT_STRING ? uint64_t{encoding.length} * 8 : encoding.length;
            asn_store_unsigned(e.ctx(), copy.data(), stringType->lengthWidth, length, MSG_FIELD_TOO_SMALL);
            std::memcpy(copy.data() + stringType->dataOffset, &encoding.data, sizeof encoding.data);
        }
    }
    if (stringType->kind == KIND_BIT_STRING) return encode_bit_string(e, stringType, copy.data(), form, desc);
    return encode_string(e, stringType, copy.data(), form, desc);
}

}  // namespace ber_encoder
