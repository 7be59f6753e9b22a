// The value step (tags of a type, then the handler of its kind) and the
// constructed kinds: SEQUENCE, SET, CHOICE and the linked-list collections.
#include <cstring>

#include "asn_memory.h"
#include "asn_support.h"
#include "ber_decoder.h"

namespace ber {

namespace {

bool mandatory(const AsnComponent &comp) {
    return !(comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT | COMP_EXTENSION | COMP_EXTENSION_GROUP));
}

bool forbidden(const AsnComponent &comp) {
    return (comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT;
}

void set_presence(unsigned char *record, int bit) {
    if (bit >= 0) record[bit / 8] |= static_cast<unsigned char>(0x80 >> (bit % 8));
}

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

}  // namespace

void *Decoder::decode_top(const AsnTypeDesc *desc) {
    Header h = read_header(static_cast<uint32_t>(input_.size()));
    auto tags = tag_list(desc);
    if (!tags.empty() && tags[0] != h.tag && !(flags_ & 0x1)) fail_tags(MSG_OUTER_TAG_DIFFERS, tags[0], h.tag);
    uint32_t size = (desc->descFlags & DESC_POINTER) ? sizeof(void *) : desc->size;
    auto *record = static_cast<unsigned char *>(alloc(size ? size : 1));
    // The outermost value ends where its own length says; octets after it are
    // left over for the caller.
    uint32_t end = h.length == kIndefinite ? static_cast<uint32_t>(input_.size()) : value_end(h, 0xFFFFFFFF);
    decode_value(desc, record, h, end);
    return record;
}

void Decoder::decode_value(const AsnTypeDesc *desc, unsigned char *field, const Header &header, uint32_t end) {
    DepthGuard depth(ctx_);
    auto tags = tag_list(desc);
    // Explicit tags outside the type's own: each wraps the next header exactly.
    constexpr unsigned kMaxTags = 8;
    Extent wraps[kMaxTags];
    unsigned wrapCount = 0;
    Header h = header;
    for (size_t i = 1; i < tags.size(); ++i) {
        if (!h.constructed) fail(MSG_EXPLICIT_ON_PRIMITIVE);
        if (wrapCount == kMaxTags) fail(MSG_NOT_DECODABLE, 4);
        Extent wrap = extent_of(h, end);
        wraps[wrapCount++] = wrap;
        if (!wrap.indefinite) end = wrap.end;
        h = read_header(end);
        if (h.tag != tags[i]) fail_tags(MSG_TAG_DIFFERS, tags[i], h.tag);
    }
    if ((desc->descFlags & DESC_POINTER) && desc->kind != KIND_CHAR_STRING) {
        void *record = alloc(desc->size);
        store_pointer(field, record);
        field = static_cast<unsigned char *>(record);
    }
    decode_contents(desc, field, h, end);
    while (wrapCount) finish(wraps[--wrapCount]);
}

void Decoder::decode_contents(const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_NULL:
    case KIND_ENUMERATED_SIGNED:
    case KIND_BOOLEAN:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED:
        return decode_number(*this, desc, field, h, end);
    case KIND_BIT_MASK:
        return decode_bit_mask(*this, desc, field, h, end);
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        if (h.constructed) fail(MSG_OID_CONSTRUCTED);
        if (desc->descFlags & DESC_SIZE_BOUND)
            fail(MSG_NOT_DECODABLE, 4);  // inline identifiers: no type of the table has them
        [[fallthrough]];
    case KIND_BIT_STRING:
    case KIND_OCTET_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
    case KIND_HUGE_INTEGER:
        return decode_counted(*this, desc, field, h, end);
    case KIND_CHAR_STRING:
        return decode_text(*this, desc, field, h, end);
    case KIND_UTC_TIME:
    case KIND_GENERALIZED_TIME:
        return decode_time(*this, desc, field, h, end);
    case KIND_ANY:
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
        return decode_open(*this, desc, field, h, end, !tag_list(desc).empty());
    case KIND_SET:
        return decode_set(desc, field, h, end);
    case KIND_SEQUENCE:
    case KIND_SEQUENCE_VARIANT:
    case KIND_SET_VARIANT:
        return decode_sequence(desc, field, h, end);
    case KIND_CHOICE:
        return decode_choice(desc, field, h, end);
    case KIND_SET_OF:
    case KIND_SEQUENCE_OF:
        return decode_list(desc, field, h, end);
    case KIND_REAL:
    case KIND_REAL_TEXT:
    case KIND_REAL_CHOICE:
        fail(MSG_NO_REAL_CODEC);
    default:
        fail(MSG_NOT_DECODABLE, 4);
    }
}

void Decoder::finish_record(const AsnTypeDesc *desc, unsigned char *record, const uint8_t *) {
    asn_fill_defaults(ctx_, desc, record, true);
    unsigned width = desc->lengthWidth;
    if (width == 0) return;
    if (width != 1 && width != 2 && width != 4) fail(MSG_BAD_FIELD_WIDTH, width);
    uint32_t bits = 0;
    for (unsigned i = 0; i < width; ++i) bits = bits << 8 | record[i];
    asn_store_unsigned(ctx_, record, width, bits, MSG_BAD_FIELD_WIDTH);
}

void Decoder::decode_sequence(const AsnTypeDesc *desc, unsigned char *record, const Header &h, uint32_t end) {
    if (!h.constructed) fail(MSG_EXPLICIT_ON_PRIMITIVE);
    Extent extent = extent_of(h, end);
    uint32_t inner = extent.indefinite ? end : extent.end;
    const AsnComponent *comps = table().components + desc->first;
    const uint16_t *positions = table().tagPool + desc->lookupIndex;
    uint32_t next = 1;
    while (!at_end(extent)) {
        Header eh = read_header(inner);
        unsigned j = next <= desc->count ? find_component(positions[next - 1], eh.tag) : 0;
        if (j == 0) {
            if (desc->descFlags & DESC_EXTENSIBLE) {
                pos_ = value_end(eh, inner);
                continue;
            }
            if (next <= desc->count) {
                const uint16_t *list = table().tagPool + positions[next - 1];
                if (list[0] == 1) fail_tags(MSG_TAG_DIFFERS, list[1], eh.tag);
            }
            fail(MSG_UNEXPECTED_ELEMENT, eh.tag);
        }
        const AsnComponent &comp = comps[j - 1];
        if (forbidden(comp)) fail(MSG_FORBIDDEN_COMPONENT);
        set_presence(record, comp.presenceBit);
        decode_value(type(comp.type), record + comp.offset, eh, inner);
        next = j + 1;
    }
    for (; next <= desc->count; ++next)
        if (mandatory(comps[next - 1])) fail(MSG_COMPONENT_MISSING, next);
    finish_record(desc, record, nullptr);
}

void Decoder::decode_set(const AsnTypeDesc *desc, unsigned char *record, const Header &h, uint32_t end) {
    if (!h.constructed) fail(MSG_EXPLICIT_ON_PRIMITIVE);
    Extent extent = extent_of(h, end);
    uint32_t inner = extent.indefinite ? end : extent.end;
    const AsnComponent *comps = table().components + desc->first;
    constexpr uint32_t kMaxComponents = 256;
    if (desc->count > kMaxComponents) fail(MSG_NOT_DECODABLE, 4);
    bool seen[kMaxComponents] = {};
    // The table gives a SET, like a SEQUENCE, one lookup list per position (the tags from that
    // component up to the first mandatory one). Every component is in its own position's list,
    // so asking the lists in turn finds the component of an element in any order.
    const uint16_t *positions = table().tagPool + desc->lookupIndex;
    while (!at_end(extent)) {
        Header eh = read_header(inner);
        unsigned j = 0;
        for (uint32_t k = 0; k < desc->count && j == 0; ++k) j = find_component(positions[k], eh.tag);
        if (j == 0 || j > desc->count) {
            if (desc->descFlags & DESC_EXTENSIBLE) {
                pos_ = value_end(eh, inner);
                continue;
            }
            fail(MSG_UNEXPECTED_ELEMENT, eh.tag);
        }
        const AsnComponent &comp = comps[j - 1];
        if (seen[j - 1]) fail(MSG_SET_COMPONENT_TWICE, j);
        if (forbidden(comp)) fail(MSG_FORBIDDEN_COMPONENT);
        seen[j - 1] = true;
        set_presence(record, comp.presenceBit);
        decode_value(type(comp.type), record + comp.offset, eh, inner);
    }
    for (uint32_t i = 0; i < desc->count; ++i)
        if (!seen[i] && mandatory(comps[i])) fail(MSG_SET_COMPONENT_MISSING, i + 1);
    finish_record(desc, record, nullptr);
}

void Decoder::decode_choice(const AsnTypeDesc *desc, unsigned char *record, const Header &h, uint32_t end) {
    bool tagged = !tag_list(desc).empty();
    Header ah = h;
    Extent extent{};
    uint32_t inner = end;
    if (tagged) {
        if (!h.constructed) fail(MSG_EXPLICIT_ON_PRIMITIVE);
        extent = extent_of(h, end);
        inner = extent.indefinite ? end : extent.end;
        ah = read_header(inner);
    }
    unsigned j = find_component(desc->lookupIndex, ah.tag);
    if (j > desc->count || (j && forbidden(table().components[desc->first + j - 1]))) j = 0;
    if (j == 0) {
        if (!(desc->descFlags & DESC_EXTENSIBLE)) fail(MSG_UNEXPECTED_ELEMENT, ah.tag);
        pos_ = value_end(ah, inner);
        asn_store_unsigned(ctx_, record, desc->lengthWidth, 0, MSG_BAD_FIELD_WIDTH);
    } else {
        const AsnComponent &alt = table().components[desc->first + j - 1];
        asn_store_unsigned(ctx_, record, desc->lengthWidth, j, MSG_BAD_FIELD_WIDTH);
        decode_value(type(alt.type), record + desc->dataOffset, ah, inner);
    }
    if (tagged) finish(extent);
}

void Decoder::decode_list(const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    if (!h.constructed) fail(MSG_EXPLICIT_ON_PRIMITIVE);
    Extent extent = extent_of(h, end);
    uint32_t inner = extent.indefinite ? end : extent.end;
    const AsnTypeDesc *element = type(desc->first);
    auto elementTags = tag_list(element);
    bool bounded = (desc->descFlags & DESC_SIZE_BOUND) && (desc->descFlags & DESC_CONSTRAINED) &&
                   !(flags_ & FLAG_NO_CONSTRAINT_CHECK) && desc->bound >= 0;
    uint64_t count = 0;
    unsigned char *link = field;  // where the next node's address goes
    store_pointer(link, nullptr);
    while (!at_end(extent)) {
        Header eh = read_header(inner);
        if (!elementTags.empty() && eh.tag != elementTags[0]) fail_tags(MSG_TAG_DIFFERS, elementTags[0], eh.tag);
        ++count;
        if (bounded && count > static_cast<uint64_t>(desc->bound)) {
            pos_ = value_end(eh, inner);
            continue;
        }
        auto *node = static_cast<unsigned char *>(alloc(desc->dataOffset + desc->count));
        store_pointer(link, node);
        link = node;
        decode_value(element, node + desc->dataOffset, eh, inner);
    }
    if (bounded && count > static_cast<uint64_t>(desc->bound) && !(desc->descFlags & DESC_EXTENSIBLE))
        fail(MSG_SIZE, count);
}

}  // namespace ber
