// Equality of single values, kind group by kind group.
#include <cstring>

#include "asn_compare.h"
#include "asn_errors.h"
#include "asn_support.h"

namespace {

constexpr int kMsgUnsupported = 125;
constexpr int kMsgNoCompareHook = 61;
constexpr uint64_t kUnsupportedKind = 2002;

const void *read_pointer(const void *field) {
    const void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

const unsigned char *at(const void *field, unsigned offset) {
    return static_cast<const unsigned char *>(field) + offset;
}

bool is_list_kind(uint32_t kind) {
    return kind == KIND_SET_OF || kind == KIND_SEQUENCE_OF || kind == KIND_OID_ARCS_LIST || kind == KIND_SET_OF_DLIST ||
           kind == KIND_SEQUENCE_OF_DLIST;
}

// `bits` leading bits of two big-endian octet runs.
bool same_bits(const unsigned char *a, const unsigned char *b, uint64_t bits) {
    uint64_t whole = bits / 8;
    if (whole && std::memcmp(a, b, whole) != 0) return false;
    unsigned rest = bits % 8;
    if (rest == 0) return true;
    auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
    return ((a[whole] ^ b[whole]) & mask) == 0;
}

bool zero_bits(const unsigned char *p, uint64_t from, uint64_t to) {
    for (uint64_t i = from; i < to; ++i)
        if (p[i / 8] >> (7 - i % 8) & 1) return false;
    return true;
}

// Counted bit strings: equal counts and bits; with named bits trailing zero
// bits do not count.
bool bits_equal(const AsnTypeDesc *desc, const void *a, const void *b) {
    uint64_t na = asn_read_uint(a, desc->lengthWidth), nb = asn_read_uint(b, desc->lengthWidth);
    const unsigned char *pa, *pb;
    if (desc->kind == KIND_BIT_STRING) {
        pa = static_cast<const unsigned char *>(read_pointer(at(a, desc->dataOffset)));
        pb = static_cast<const unsigned char *>(read_pointer(at(b, desc->dataOffset)));
    } else {
        pa = at(a, desc->dataOffset);
        pb = at(b, desc->dataOffset);
    }
    bool named = desc->first != 0 || (desc->descFlags & DESC_NAMED_BITS);
    if (na != nb && !named) return false;
    uint64_t common = na < nb ? na : nb;
    if (common && (!pa || !pb)) return false;
    if (common && !same_bits(pa, pb, common)) return false;
    return na > nb ? zero_bits(pa, common, na) : zero_bits(pb, common, nb);
}

// A native bit mask of `size` bytes, bit 0 its most significant bit.
bool mask_equal(const AsnTypeDesc *desc, const void *a, const void *b) {
    unsigned width = desc->size < 8 ? desc->size : 8;
    uint64_t x = asn_read_uint(a, width) ^ asn_read_uint(b, width);
    unsigned bits = width * 8;
    if (desc->bound >= 0 && static_cast<unsigned>(desc->bound) < bits) x >>= bits - static_cast<unsigned>(desc->bound);
    return x == 0;
}

// Big-endian INTEGER octets without the leading octets that do not change the value.
void trim_integer(const unsigned char *&p, uint64_t &n, bool twosComplement) {
    while (n > 1 && ((p[0] == 0x00 && (!twosComplement || !(p[1] & 0x80))) ||
                     (twosComplement && p[0] == 0xFF && (p[1] & 0x80)))) {
        ++p;
        --n;
    }
}

// Counted data behind a pointer at dataOffset (or inline there).
bool counted_equal(const AsnTypeDesc *desc, const void *a, const void *b, bool inlineData, unsigned unit) {
    uint64_t na = asn_read_uint(a, desc->lengthWidth), nb = asn_read_uint(b, desc->lengthWidth);
    const unsigned char *pa = inlineData ? at(a, desc->dataOffset)
                                         : static_cast<const unsigned char *>(read_pointer(at(a, desc->dataOffset)));
    const unsigned char *pb = inlineData ? at(b, desc->dataOffset)
                                         : static_cast<const unsigned char *>(read_pointer(at(b, desc->dataOffset)));
    if (desc->kind == KIND_HUGE_INTEGER && pa && pb) {
        trim_integer(pa, na, desc->bound != 0);
        trim_integer(pb, nb, desc->bound != 0);
    }
    if (na != nb) return false;
    if (na == 0) return true;
    return pa && pb && std::memcmp(pa, pb, na * unit) == 0;
}

bool times_equal(const void *a, const void *b) {
    AsnTime x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour && x.minute == y.minute &&
           x.second == y.second && x.fraction == y.fraction && x.zone == y.zone && x.utc == y.utc;
}

// Open types: their encodings while neither holds a decoded value, else the
// compare hook on the decoded values.
bool open_types_equal(AsnContext *ctx, const void *a, const void *b) {
    AsnOpenType x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (!x.decoded && !y.decoded)
        return x.length == y.length && (x.length == 0 || std::memcmp(x.encoding, y.encoding, x.length) == 0);
    auto hook = reinterpret_cast<AsnOpenTypeEqualHook>(asn_codec_table.compareHook);
    if (!hook) {
        asn_raise_via(ctx, kMsgNoCompareHook, nullptr);
        throw AsnLeave{asn_message(kMsgNoCompareHook)->returnCode, false};
    }
    return hook(ctx, a, b) == 0;
}

bool field_values_equal(AsnContext *ctx, const AsnTypeDesc *type, const void *a, const void *b) {
    return asn_values_equal(a, b, type, ctx, true);
}

}  // namespace

extern "C" {

bool asn_records_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b,
                       AsnFieldEqual equal) {
    const AsnComponent *comps = ctx->specTable->components + desc->first;
    for (uint32_t i = 0; i < desc->count; ++i) {
        const AsnComponent &comp = comps[i];
        if ((comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT) continue;
        const AsnTypeDesc *type = &ctx->specTable->types[comp.type];
        bool inA = asn_component_present(desc, &comp, a), inB = asn_component_present(desc, &comp, b);
        if (!inA && !inB) continue;
        const void *fa = a + comp.offset, *fb = b + comp.offset;
        if (inA != inB) {
            if (!(comp.compFlags & COMP_DEFAULT)) return false;
            (inA ? fb : fa) = asn_default_value(ctx, &comp);
        }
        if (!equal(ctx, type, fa, fb)) return false;
    }
    return true;
}

bool asn_choices_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b,
                       AsnFieldEqual equal) {
    uint64_t sa = asn_read_uint(a, desc->lengthWidth), sb = asn_read_uint(b, desc->lengthWidth);
    if (sa != sb) return false;
    if (sa == 0 || sa > desc->count) return true;
    const AsnComponent &alt = ctx->specTable->components[desc->first + sa - 1];
    if ((alt.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT) return true;
    return equal(ctx, &ctx->specTable->types[alt.type], a + desc->dataOffset, b + desc->dataOffset);
}

bool asn_component_present(const AsnTypeDesc *desc, const AsnComponent *comp, const unsigned char *record) {
    if (!(comp->compFlags & (COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP))) return true;
    if (comp->presenceBit < 0) return read_pointer(record + comp->offset) != nullptr;
    return asn_presence_bit(record, static_cast<unsigned>(comp->presenceBit), desc->lengthWidth) != 0;
}

const void *asn_default_value(AsnContext *ctx, const AsnComponent *comp) {
    const AsnSpecHeader *table = ctx->specTable;
    const AsnValueEntry &entry = table->values[comp->nameIndex + ((comp->compFlags & COMP_NAMED) ? 1 : 0)];
    const AsnTypeDesc *type = &table->types[comp->type];
    if ((type->descFlags & DESC_POINTER) || is_list_kind(type->kind)) return &entry.pointer;
    return entry.pointer;
}

bool asn_values_equal(const void *a, const void *b, const AsnTypeDesc *desc, AsnContext *ctx, bool followPointers) {
    if (followPointers && (desc->descFlags & DESC_POINTER)) {
        a = read_pointer(a);
        b = read_pointer(b);
        if (!a || !b) return a == b;
    }
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_NULL:
    case KIND_ENUMERATED_SIGNED:
    case KIND_REAL:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED:
        return std::memcmp(a, b, desc->size) == 0;
    case KIND_UTC_TIME:
    case KIND_GENERALIZED_TIME:
        return times_equal(a, b);
    case KIND_BOOLEAN:
        return ((*static_cast<const unsigned char *>(a) ^ *static_cast<const unsigned char *>(b)) & 1) == 0;
    case KIND_BIT_MASK:
        return mask_equal(desc, a, b);
    case KIND_BIT_STRING_FIXED:
        return same_bits(at(a, desc->dataOffset), at(b, desc->dataOffset), static_cast<uint64_t>(desc->bound));
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
        return bits_equal(desc, a, b);
    case KIND_OPEN_INLINE:
    case KIND_OCTET_STRING_INLINE:
    case KIND_CHAR_INLINE:
        return counted_equal(desc, a, b, true, 1);
    case KIND_ANY:
    case KIND_OCTET_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_HUGE_INTEGER:
        return counted_equal(desc, a, b, false, 1);
    case KIND_BMP_STRING:
        return counted_equal(desc, a, b, false, 2);
    case KIND_UNIVERSAL_STRING:
        return counted_equal(desc, a, b, false, 4);
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        return counted_equal(desc, a, b, desc->bound != -1, 1);
    case KIND_CHAR_STRING:
        return std::strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
    case KIND_REAL_TEXT:
        return asn_compare_real_text(static_cast<const char *>(a), static_cast<const char *>(b)) == 0;
    case KIND_OID_ARCS_POINTER: {
        uint16_t na, nb;
        std::memcpy(&na, a, 2);
        std::memcpy(&nb, b, 2);
        if (na != nb) return false;
        const void *pa = read_pointer(at(a, desc->dataOffset)), *pb = read_pointer(at(b, desc->dataOffset));
        return na == 0 || (pa && pb && std::memcmp(pa, pb, size_t{na} * desc->count) == 0);
    }
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
        return asn_records_equal(ctx, desc, static_cast<const unsigned char *>(a),
                                 static_cast<const unsigned char *>(b), field_values_equal);
    case KIND_CHOICE:
        return asn_choices_equal(ctx, desc, static_cast<const unsigned char *>(a),
                                 static_cast<const unsigned char *>(b), field_values_equal);
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
        return open_types_equal(ctx, a, b);
    default: {
        uint64_t argument = kUnsupportedKind;
        asn_raise_via(ctx, kMsgUnsupported, &argument);
        throw AsnLeave{asn_message(kMsgUnsupported)->returnCode, false};
    }
    }
}

}  // extern "C"
