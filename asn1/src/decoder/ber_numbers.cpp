// INTEGER and ENUMERATED in native fields, NULL, BOOLEAN, and OBJECT
// IDENTIFIER decoded into arcs.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

unsigned char *record_for(Decoder &d, const Frame &f) {
    return f.field ? f.field : static_cast<unsigned char *>(d.alloc(f.desc->size ? f.desc->size : 1));
}

// The contents of a primitive number: at most 9 octets are kept (one
// leading 00 of an unsigned number besides 8 significant ones); the rest is
// read and counted.
struct NumberOctets {
    unsigned char first[9];
    uint32_t kept = 0;
    uint32_t length = 0;
};

NumberOctets read_number(Decoder &d, const Header &h) {
    if (h.constructed) d.fail(MSG_PRIMITIVE_EXPECTED);
    NumberOctets n;
    n.length = static_cast<uint32_t>(h.length);
    n.kept = n.length < sizeof n.first ? n.length : sizeof n.first;
    d.copy_octets(n.first, n.kept);
    d.skip_octets(n.length - n.kept);
    return n;
}

int64_t read_signed(Decoder &d, const NumberOctets &n) {
    const unsigned char *p = n.first;
    if (n.length == 0) {
        d.report(MSG_BAD_CONTENTS);
        return 0;
    }
    // X.690 8.3.2: the first nine bits are not all equal.
    if (n.length > 1 && !d.relaxed() && ((p[0] == 0xFF && (p[1] & 0x80)) || (p[0] == 0x00 && !(p[1] & 0x80))))
        d.report(MSG_NON_MINIMAL_NUMBER);
    if (n.length > 8) {
        d.report(MSG_COUNT_TOO_LARGE, n.length);
        return (p[0] & 0x80) ? INT32_MIN : INT32_MAX;
    }
    int64_t value = static_cast<int8_t>(p[0]);
    for (uint32_t i = 1; i < n.length; ++i) value = static_cast<int64_t>(static_cast<uint64_t>(value) << 8 | p[i]);
    return value;
}

uint64_t read_unsigned(Decoder &d, const NumberOctets &n) {
    const unsigned char *p = n.first;
    if (n.length == 0) {
        d.report(MSG_BAD_CONTENTS);
        return 0;
    }
    if ((p[0] & 0x80) && !d.relaxed()) d.fail(MSG_UNSIGNED_NEGATIVE);
    if (n.length > 1 && p[0] == 0x00 && !(p[1] & 0x80) && !d.relaxed()) d.report(MSG_NON_MINIMAL_NUMBER);
    uint32_t skip = (n.length > 1 && p[0] == 0) ? 1 : 0;
    if (n.length - skip > 8) {
        d.report(MSG_COUNT_TOO_LARGE, n.length);
        return INT32_MAX;
    }
    uint64_t value = 0;
    for (uint32_t i = skip; i < n.length; ++i) value = value << 8 | p[i];
    return value;
}

// With enumerations stored as indexes, the value's index in the type's list.
uint64_t enumeration_index(Decoder &d, const AsnTypeDesc *desc, int64_t value) {
    const AsnValueEntry *values = d.table().values;
    uint32_t count = static_cast<uint32_t>(values[desc->first].number);
    const int32_t *list = static_cast<const int32_t *>(values[desc->first + 1].pointer);
    for (uint32_t i = 0; i < count; ++i)
        if (list[i] == value) return i;
    if (!(desc->descFlags & DESC_EXTENSIBLE)) d.report(MSG_ENUM_UNKNOWN, static_cast<uint64_t>(value));
    return static_cast<uint64_t>(value);
}

bool enumerations_as_indexes(const Decoder &d) {
    return d.table().tableFlags & TABLE_ENUM_AS_INDEX;
}

}  // namespace

unsigned char *decode_number(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *field = record_for(d, f);
    NumberOctets n = read_number(d, h);
    switch (desc->kind) {
    case KIND_NULL:
        if (n.length) d.report(MSG_BAD_CONTENTS);
        field[0] = 0;
        break;
    case KIND_BOOLEAN: {
        if (n.length != 1) d.report(MSG_BAD_CONTENTS);
        bool any = false;
        for (uint32_t i = 0; i < n.kept; ++i) any |= n.first[i] != 0;
        field[0] = any;
        break;
    }
    case KIND_INTEGER:
    case KIND_ENUMERATED_SIGNED: {
        int64_t value = read_signed(d, n);
        if (desc->kind == KIND_ENUMERATED_SIGNED && enumerations_as_indexes(d))
            value = static_cast<int64_t>(enumeration_index(d, desc, value));
        asn_store_signed(d.ctx(), field, desc->size, value, MSG_COUNT_TOO_LARGE);
        break;
    }
    case KIND_UNSIGNED:
    case KIND_ENUMERATED: {
        uint64_t value = read_unsigned(d, n);
        if (desc->kind == KIND_ENUMERATED && enumerations_as_indexes(d))
            value = enumeration_index(d, desc, static_cast<int64_t>(value));
        asn_store_unsigned(d.ctx(), field, desc->size, value, MSG_COUNT_TOO_LARGE);
        break;
    }
    default:
        d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_NUMBER_KIND);
    }
    return field;
}

namespace {

// One sub-identifier of at most 32 bits; *left counts the contents octets.
uint64_t read_subidentifier(Decoder &d, uint32_t *left) {
    uint8_t b = d.read_octet();
    --*left;
    if (b == 0x80) {
        d.report(MSG_ARC_EMPTY_GROUP);
        while (b == 0x80 && *left) {
            b = d.read_octet();
            --*left;
        }
    }
    uint64_t value = b & 0x7F;
    bool tooLarge = false;
    while (b & 0x80) {
        if (*left == 0) {
            d.report(MSG_BAD_CONTENTS);
            break;
        }
        b = d.read_octet();
        --*left;
        value = value << 7 | (b & 0x7F);
        if (value > 0xFFFFFFFFu) {
            tooLarge = true;
            value &= 0xFFFFFFFFu;
        }
    }
    if (tooLarge) {
        d.report(MSG_ARC_TOO_LARGE, value);
        value = 0x7FFFFFFF;
    }
    return value;
}

// The arcs of a contents, the first sub-identifier split in two (X.690 8.19.4).
class ArcReader {
public:
    ArcReader(Decoder &d, uint32_t length) : d_(d), left_(length) {}
    bool more() const { return second_ || left_ > 0; }
    uint64_t next() {
        if (second_) {
            second_ = false;
            return secondArc_;
        }
        uint64_t v = read_subidentifier(d_, &left_);
        if (!first_) return v;
        first_ = false;
        second_ = true;
        if (v < 40) {
            secondArc_ = v;
            return 0;
        }
        if (v < 80) {
            secondArc_ = v - 40;
            return 1;
        }
        secondArc_ = v - 80;
        return 2;
    }

private:
    Decoder &d_;
    uint32_t left_;
    bool first_ = true;
    bool second_ = false;
    uint64_t secondArc_ = 0;
};

}  // namespace

unsigned char *decode_oid_arcs(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    if (h.constructed) d.fail(MSG_PRIMITIVE_EXPECTED);
    if (h.length == 0) d.report(MSG_BAD_CONTENTS);
    AsnContext *ctx = d.ctx();
    unsigned width = desc->lengthWidth;
    uint32_t stride = desc->count ? desc->count : width;
    ArcReader arcs(d, static_cast<uint32_t>(h.length));
    bool bounded = desc->kind == KIND_OID_ARCS_INLINE && (desc->descFlags & DESC_SIZE_BOUND) && desc->bound >= 0;
    if (bounded) {
        // Straight into the inline array; arcs beyond its capacity are counted.
        bool inPlace = f.field && !(desc->descFlags & DESC_POINTER);
        unsigned char *record = inPlace ? f.field : d.record_of(f, desc->dataOffset + desc->bound * stride);
        uint64_t count = 0;
        while (arcs.more()) {
            uint64_t arc = arcs.next();
            if (count < static_cast<uint64_t>(desc->bound))
                asn_store_unsigned(ctx, record + desc->dataOffset + count * stride, width, arc, MSG_ARC_TOO_LARGE);
            ++count;
        }
        if (count > static_cast<uint64_t>(desc->bound)) d.fail(MSG_SIZE, count);
        asn_store_unsigned(ctx, record, 2, count, MSG_FIELD_TOO_SMALL);
        return f.field && inPlace ? f.field : record;
    }
    // Unbounded: every arc kept in its final form before one block is made.
    uint64_t values[64];
    uint64_t count = 0;
    struct Gathered {
        Gathered *prev;
        uint64_t arcs[64];
    } *gathered = nullptr;
    auto release = [&] {
        while (gathered) {
            Gathered *prev = gathered->prev;
            ctx->memOps->blockRelease(ctx, gathered, 1);
            gathered = prev;
        }
    };
    try {
        while (arcs.more()) {
            if (count && count % 64 == 0) {
                auto *g = static_cast<Gathered *>(ctx->memOps->allocBlock(ctx, sizeof(Gathered)));
                std::memcpy(g->arcs, values, sizeof values);
                g->prev = gathered;
                gathered = g;
            }
            values[count % 64] = arcs.next();
            ++count;
        }
        auto arc_at = [&](uint64_t i) {
            if (i / 64 == (count - 1) / 64) return values[i % 64];
            const Gathered *g = gathered;
            for (uint64_t hop = (count - 1) / 64 - i / 64 - 1; hop > 0; --hop) g = g->prev;
            return g->arcs[i % 64];
        };
        unsigned char *result;
        if (desc->kind == KIND_OID_ARCS_LIST) {
            unsigned char *head = f.field ? f.field : static_cast<unsigned char *>(d.alloc(sizeof(void *)));
            store_pointer(head, nullptr);
            unsigned char *last = head;
            for (uint64_t i = 0; i < count; ++i) {
                auto *node = static_cast<unsigned char *>(d.alloc(desc->dataOffset + stride));
                asn_store_unsigned(ctx, node + desc->dataOffset, width, arc_at(i), MSG_ARC_TOO_LARGE);
                store_pointer(last, node);
                last = node;
            }
            result = head;
        } else if (desc->kind == KIND_OID_ARCS_POINTER) {
            unsigned char *record = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size));
            unsigned char *array =
                count ? static_cast<unsigned char *>(d.alloc(static_cast<uint32_t>(count * stride))) : nullptr;
            for (uint64_t i = 0; i < count; ++i)
                asn_store_unsigned(ctx, array + i * stride, width, arc_at(i), MSG_ARC_TOO_LARGE);
            asn_store_unsigned(ctx, record, 2, count, MSG_FIELD_TOO_SMALL);
            store_pointer(record + desc->dataOffset, array);
            result = record;
        } else {
            // Kind 26 without a bound: one record of exactly the arcs found,
            // reached through the field's pointer.
            if (f.field && !(desc->descFlags & DESC_POINTER)) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
            uint64_t bytes = desc->dataOffset + count * stride;
            auto *record = static_cast<unsigned char *>(d.alloc(static_cast<uint32_t>(bytes ? bytes : 1)));
            for (uint64_t i = 0; i < count; ++i)
                asn_store_unsigned(ctx, record + desc->dataOffset + i * stride, width, arc_at(i), MSG_ARC_TOO_LARGE);
            asn_store_unsigned(ctx, record, 2, count, MSG_FIELD_TOO_SMALL);
            if (f.field) store_pointer(f.field, record);
            result = record;
        }
        release();
        return result;
    } catch (...) {
        release();
        throw;
    }
}

}  // namespace ber
