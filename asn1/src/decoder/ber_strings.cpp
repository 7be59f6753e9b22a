// The handlers of the kinds whose contents are a run of octets: BIT STRING,
// OCTET STRING, the character strings, huge INTEGER and OBJECT IDENTIFIER
// contents, in their counted, inline, NUL-terminated, bit-mask and
// piece-list forms.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

bool is_utf8(const AsnTypeDesc *desc) {
    return desc->lookupIndex == 12;
}

bool enforced_bound(const AsnTypeDesc *desc) {
    return (desc->descFlags & DESC_SIZE_BOUND) && !(desc->descFlags & DESC_EXTENSIBLE) && desc->bound >= 0;
}

bool bit_kind(uint32_t kind) {
    switch (kind) {
    case KIND_BIT_MASK:
    case KIND_BIT_STRING_FIXED:
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
        return true;
    default:
        return kinds::piece_in_bits(kind);
    }
}

// The most contents octets a value may keep; beyond it the excess is a fault.
uint64_t octet_bound(const Decoder &d, const AsnTypeDesc *desc) {
    if (!enforced_bound(desc) || desc->kind == KIND_HUGE_INTEGER) return UINT64_MAX;
    uint64_t bound = static_cast<uint64_t>(desc->bound);
    if (bit_kind(desc->kind)) {
        if (!(desc->descFlags & DESC_CONSTRAINED) || d.checks_off()) return UINT64_MAX;
        return (bound + 7) / 8;
    }
    if (desc->kind == KIND_BMP_STRING) return is_utf8(desc) ? 6 * bound : 2 * bound;
    if (desc->kind == KIND_UNIVERSAL_STRING) return is_utf8(desc) ? 6 * bound : 4 * bound;
    return bound;
}

// The count a value of this many octets has, in the unit of its kind.
uint64_t size_found(const AsnTypeDesc *desc, uint64_t octets, uint8_t unused) {
    if (bit_kind(desc->kind)) return octets * 8 - unused;
    if (desc->kind == KIND_BMP_STRING && !is_utf8(desc)) return octets / 2;
    if (desc->kind == KIND_UNIVERSAL_STRING && !is_utf8(desc)) return octets / 4;
    return octets;
}

// Octets past the size bound: trailing zero bits of a named-bit BIT STRING
// are fine; anything else is message 27 unless the type is extensible.
void check_excess(Decoder &d, const AsnTypeDesc *desc, const Contents &c) {
    if (!c.excess()) return;
    bool namedBits = (desc->descFlags & DESC_NAMED_BITS) && bit_kind(desc->kind);
    if (namedBits && !c.excess_non_zero()) return;
    if (namedBits || !(desc->descFlags & DESC_EXTENSIBLE))
        d.fail(MSG_SIZE, size_found(desc, c.size() + c.excess(), c.unused_bits()));
}

// A block of the decoded value holding the contents; NULL for none.
unsigned char *joined_block(Decoder &d, const Contents &c, uint32_t extra = 0) {
    if (c.size() + extra == 0) return nullptr;
    auto *block = static_cast<unsigned char *>(d.alloc(c.size() + extra));
    c.join(block);
    return block;
}

// The contents as one run of octets for reading: a view, or a work block
// released when it goes out of scope.
class Octets {
public:
    Octets(Decoder &d, const Contents &c) : d_(d), size_(c.size()) {
        data_ = c.contiguous();
        if (!data_) {
            work_ = static_cast<unsigned char *>(d.ctx()->memOps->allocBlock(d.ctx(), size_));
            c.join(work_);
            data_ = work_;
        }
    }
    ~Octets() {
        if (work_) d_.ctx()->memOps->blockRelease(d_.ctx(), work_, 1);
    }
    Octets(const Octets &) = delete;
    Octets &operator=(const Octets &) = delete;
    const unsigned char *data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    Decoder &d_;
    uint32_t size_;
    const unsigned char *data_ = nullptr;
    unsigned char *work_ = nullptr;
};

// One UTF-8 sequence of 1 to 6 octets; false when it is not one.
bool utf8_unit(const unsigned char *p, uint32_t left, uint32_t *unit, uint32_t *length) {
    unsigned lead = p[0];
    unsigned extra = lead < 0x80    ? 0
                     : lead >= 0xFC ? 5
                     : lead >= 0xF8 ? 4
                     : lead >= 0xF0 ? 3
                     : lead >= 0xE0 ? 2
                     : lead >= 0xC0 ? 1
                                    : 6;
    if (extra == 6 || extra >= left) return false;
    uint32_t value = extra ? lead & (0x3F >> extra) : lead;
    for (unsigned k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) return false;
        value = value << 6 | (p[k] & 0x3F);
    }
    *unit = value;
    *length = extra + 1;
    return true;
}

// BMPString and UniversalString: units of 2 or 4 big-endian octets, or one
// UTF-8 sequence each, into an array in native order.
void store_wide(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Contents &c) {
    unsigned width = desc->kind == KIND_BMP_STRING ? 2 : 4;
    Octets octets(d, c);
    const unsigned char *p = octets.data();
    uint32_t n = octets.size();
    uint32_t characters = 0;
    if (is_utf8(desc)) {
        for (uint32_t i = 0; i < n; ++characters) {
            uint32_t unit, length;
            if (!utf8_unit(p + i, n - i, &unit, &length)) d.fail(MSG_UTF8_INVALID);
            i += length;
        }
    } else {
        if (n % width) d.fail(MSG_WIDE_REMAINDER, n);
        characters = n / width;
    }
    if (enforced_bound(desc) && characters > static_cast<uint64_t>(desc->bound) && !(desc->descFlags & DESC_EXTENSIBLE))
        d.fail(MSG_SIZE, characters);
    unsigned char *array = characters ? static_cast<unsigned char *>(d.alloc(characters * width)) : nullptr;
    for (uint32_t i = 0, k = 0; k < characters; ++k) {
        uint32_t unit = 0;
        if (is_utf8(desc)) {
            uint32_t length = 1;
            utf8_unit(p + i, n - i, &unit, &length);
            i += length;
            if (width == 2 && unit > 0xFFFF) {
                d.report(MSG_CODE_POINT_TOO_LARGE, unit);
                unit = 0xFFFD;
            }
        } else {
            for (unsigned b = 0; b < width; ++b) unit = unit << 8 | p[i + b];
            i += width;
        }
        if (width == 2) {
            uint16_t u = static_cast<uint16_t>(unit);
            std::memcpy(array + 2 * k, &u, 2);
        } else {
            std::memcpy(array + 4 * k, &unit, 4);
        }
    }
    asn_store_unsigned(d.ctx(), field, desc->lengthWidth, characters, MSG_FIELD_TOO_SMALL);
    store_pointer(field + desc->dataOffset, array);
}

// The size a constraint note fixes for the type (SIZE (n)), 0 when none.
uint32_t fixed_size(const Decoder &d, const AsnTypeDesc *desc) {
    if (!(desc->descFlags & DESC_CONSTRAINED) || !d.table().constraints) return 0;
    for (uint32_t i = desc->constraintIndex;; ++i) {
        const ConstraintEntry &e = d.table().constraints[i];
        if (e.op == CK_NOTE_SIZE && e.arg.data) {
            const uint32_t *range = static_cast<const uint32_t *>(e.arg.data);
            return range[0] == range[1] ? range[0] : 0;
        }
        if (e.link == LINK_END) return 0;
    }
}

// Bits of a BIT STRING value: unused bits cleared; a named-bit BIT STRING
// that fills its bound's octets exactly is cut to the bound.
uint64_t bit_length(Decoder &d, const AsnTypeDesc *desc, unsigned char *bits, uint32_t octets, uint8_t unused) {
    if (octets == 0) {
        if (unused) d.report(MSG_UNUSED_BITS, unused);
        return 0;
    }
    bits[octets - 1] &= static_cast<unsigned char>(0xFF << unused);
    uint64_t count = uint64_t{octets} * 8 - unused;
    if ((desc->descFlags & DESC_NAMED_BITS) && desc->bound >= 0 &&
        octets == (static_cast<uint64_t>(desc->bound) + 7) / 8 && count > static_cast<uint64_t>(desc->bound)) {
        bool zero = true;
        for (uint64_t b = static_cast<uint64_t>(desc->bound); b < count; ++b) zero &= !(bits[b / 8] >> (7 - b % 8) & 1);
        if (zero) count = static_cast<uint64_t>(desc->bound);
    }
    return count;
}

Mode mode_of(const AsnTypeDesc *desc) {
    if (bit_kind(desc->kind)) return Mode::Bits;
    switch (desc->kind) {
    case KIND_CHAR_STRING_COUNTED:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_CHAR_FIXED:
    case 35:
    case 36:
    case 37:
    case 42:
    case 43:
    case 44:
        return is_utf8(desc) ? Mode::Octets : Mode::Characters;
    default:
        return Mode::Octets;
    }
}

bool external_store(const Decoder &d, const AsnTypeDesc *desc) {
    return (desc->descFlags & DESC_EXTERNAL_STORE) && !(d.flags() & CALL_EXTERNAL_IN_MEMORY);
}

// Contents kept in the memory manager's store: the field refers to them
// where they lie instead of holding a copy.
void take_external(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h) {
    if (h.constructed) d.fail(MSG_EXTERNAL_CONSTRUCTED, h.start);
    AsnContext *ctx = d.ctx();
    uint32_t length = static_cast<uint32_t>(h.length);
    d.charge(length);
    const unsigned char *base = ctx->inputBase;
    const unsigned char *out = nullptr;
    uint32_t pos = ctx->inputPos, len = length;
    ctx->memOps->inputTake(ctx, &base, &out, &pos, &len);
    ctx->inputPos += length;
    uint64_t count = length;
    if (desc->kind == KIND_BIT_STRING && length) {
        uint8_t unused = out[0];
        if (unused > 7) d.fail(MSG_UNUSED_BITS, unused);
        ++out;
        count = uint64_t{length - 1} * 8 - unused;
    }
    asn_store_unsigned(ctx, field, desc->lengthWidth, count, MSG_FIELD_TOO_SMALL);
    store_pointer(field + desc->dataOffset, count ? out : nullptr);
}

}  // namespace

unsigned char *decode_counted(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    unsigned char *field = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    if (h.constructed && desc->kind == KIND_HUGE_INTEGER) d.fail(MSG_PRIMITIVE_EXPECTED);
    if (desc->kind == KIND_BIT_STRING && h.length == 0 && (d.flags() & CALL_STRICT)) d.report(MSG_BAD_CONTENTS);
    if (external_store(d, desc)) {
        take_external(d, desc, field, h);
        return field;
    }
    bool namedBits = desc->descFlags & DESC_NAMED_BITS;
    Contents c(d);
    c.read(h, mode_of(desc), octet_bound(d, desc), namedBits);
    check_excess(d, desc, c);
    switch (desc->kind) {
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
        store_wide(d, desc, field, c);
        return field;
    case KIND_HUGE_INTEGER: {
        if (c.size() == 0) d.report(MSG_BAD_CONTENTS);
        if (!d.relaxed() && c.size() > 1 &&
            ((c.at(0) == 0xFF && (c.at(1) & 0x80)) || (c.at(0) == 0x00 && !(c.at(1) & 0x80))))
            d.report(MSG_NON_MINIMAL_NUMBER);
        if (c.size() > 4096) d.fail(MSG_LENGTH_TOO_LARGE, c.size());
        break;
    }
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        // Kept as contents octets, so only empty contents are refused here;
        // an unterminated last sub-identifier is the constraint check's.
        if (c.size() == 0 && !d.relaxed()) d.report(MSG_BAD_CONTENTS);
        break;
    case KIND_CHAR_STRING_COUNTED:
        if (is_utf8(desc) && c.size() && !(d.ctx()->encodeFlags & FLAG_NO_CONSTRAINT_CHECK)) {
            Octets octets(d, c);
            if (asn_utf8_count(octets.data(), octets.size()) == 0) d.fail(MSG_UTF8_INVALID);
        }
        break;
    default:
        break;
    }
    uint32_t padded = 0;
    if (desc->kind == KIND_BIT_STRING && namedBits) {
        // A size the constraint fixes: missing trailing bits are zero bits.
        uint32_t size = fixed_size(d, desc);
        uint64_t have = uint64_t{c.size()} * 8 - c.unused_bits();
        if (size > have) padded = (size + 7) / 8 - c.size();
    }
    unsigned char *block = joined_block(d, c, padded);
    uint64_t count = c.size();
    if (desc->kind == KIND_BIT_STRING) {
        count = bit_length(d, desc, block, c.size(), c.unused_bits());
        if (padded) count = fixed_size(d, desc);
    }
    asn_store_unsigned(d.ctx(), field, desc->lengthWidth, count, MSG_FIELD_TOO_SMALL);
    store_pointer(field + desc->dataOffset, block);
    return field;
}

unsigned char *decode_inline_content(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    bool inPlace = f.field && !(desc->descFlags & DESC_POINTER);
    bool bits = desc->kind == KIND_BIT_STRING_INLINE;
    uint64_t capacity = UINT64_MAX;
    if (desc->bound >= 0) capacity = bits ? (static_cast<uint64_t>(desc->bound) + 7) / 8 : desc->bound;
    if (inPlace && desc->bound < 0) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    uint64_t bound = inPlace || enforced_bound(desc) ? capacity : UINT64_MAX;
    Contents c(d);
    c.read(h, mode_of(desc), bound, desc->descFlags & DESC_NAMED_BITS);
    if (c.excess() && (inPlace || !(desc->descFlags & DESC_EXTENSIBLE)))
        d.fail(MSG_SIZE, size_found(desc, c.size() + c.excess(), c.unused_bits()));
    bool oid = desc->kind == KIND_OBJECT_IDENTIFIER || desc->kind == KIND_RELATIVE_OID;
    if (oid && c.size() == 0 && !d.relaxed()) d.report(MSG_BAD_CONTENTS);
    unsigned char *record = f.field;
    if (!inPlace) {
        record = static_cast<unsigned char *>(d.alloc(desc->dataOffset + c.size() ? desc->dataOffset + c.size() : 1));
        if (f.field) store_pointer(f.field, record);
    }
    c.join(record + desc->dataOffset);
    uint64_t count = bits ? bit_length(d, desc, record + desc->dataOffset, c.size(), c.unused_bits()) : c.size();
    asn_store_unsigned(d.ctx(), record, oid ? 2 : desc->lengthWidth, count, MSG_FIELD_TOO_SMALL);
    return record;
}

namespace {

// The octet from 1 to 255 that occurs least often in the text (counted up
// to 8): 127 on a tie, else the highest such value.
unsigned char nul_substitute(const unsigned char *text, uint32_t length) {
    uint8_t counts[256] = {};
    for (uint32_t i = 0; i < length; ++i)
        if (counts[text[i]] < 8) ++counts[text[i]];
    uint8_t least = 8;
    for (unsigned v = 1; v < 256; ++v)
        if (counts[v] < least) least = counts[v];
    if (counts[127] == least) return 127;
    for (unsigned v = 255; v >= 1; --v)
        if (counts[v] == least) return static_cast<unsigned char>(v);
    return 127;
}

// The text form of an X.680 time type from its basic form: DATE, TIME-OF-DAY,
// DATE-TIME get their separators, DURATION its P; other forms stay as read.
struct TimeForm {
    uint32_t tag;
    uint32_t digits;
    const char *pattern;  // D a digit of the basic form; any other character inserted
};
constexpr TimeForm kTimeForms[] = {
    {31, 8, "DDDD-DD-DD"},
    {32, 6, "DD:DD:DD"},
    {33, 14, "DDDD-DD-DDTDD:DD:DD"},
};

uint32_t expanded_length(Decoder &d, const AsnTypeDesc *desc, const unsigned char *text, uint32_t length) {
    if (desc->kind != KIND_TIME_TEXT) return length;
    if (desc->lookupIndex == 34) return length + 1;
    for (const TimeForm &form : kTimeForms) {
        if (form.tag != desc->lookupIndex) continue;
        bool digits = length == form.digits;
        for (uint32_t i = 0; digits && i < length; ++i) digits = text[i] >= '0' && text[i] <= '9';
        if (!digits) {
            d.report(MSG_TIME_MALFORMED);
            return length;
        }
        return static_cast<uint32_t>(std::strlen(form.pattern));
    }
    return length;
}

void expand_time(const AsnTypeDesc *desc, const unsigned char *text, uint32_t length, char *out, uint32_t expanded) {
    if (desc->kind == KIND_TIME_TEXT && desc->lookupIndex == 34) {
        out[0] = 'P';
        std::memcpy(out + 1, text, length);
        return;
    }
    for (const TimeForm &form : kTimeForms) {
        if (form.tag != desc->lookupIndex || expanded == length) continue;
        for (uint32_t i = 0, k = 0; i < expanded; ++i)
            out[i] = form.pattern[i] == 'D' ? static_cast<char>(text[k++]) : form.pattern[i];
        return;
    }
    std::memcpy(out, text, length);
}

}  // namespace

unsigned char *decode_text(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    bool inPlace = f.field && !(desc->descFlags & DESC_POINTER);
    bool utf8 = is_utf8(desc);
    uint64_t bound = UINT64_MAX;
    if (!(desc->descFlags & DESC_POINTER)) {
        // An inline text's room is `bound` characters, its NUL included.
        if (desc->bound <= 0) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
        bound = static_cast<uint64_t>(desc->bound) - 1;
    } else if (enforced_bound(desc) && !utf8) {
        bound = static_cast<uint64_t>(desc->bound);
    }
    Contents c(d);
    c.read(h, mode_of(desc), bound, false);
    if (c.excess() && (!(desc->descFlags & DESC_POINTER) || !(desc->descFlags & DESC_EXTENSIBLE)))
        d.fail(MSG_SIZE, c.size() + c.excess());
    Octets octets(d, c);
    uint32_t length = octets.size();
    uint32_t expanded = expanded_length(d, desc, octets.data(), length);
    if (inPlace && expanded > bound) d.fail(MSG_SIZE, expanded);
    char *text = reinterpret_cast<char *>(f.field);
    if (!inPlace) {
        text = static_cast<char *>(d.alloc(expanded + 1));
        if (f.field) store_pointer(f.field, text);
    }
    expand_time(desc, octets.data(), length, text, expanded);
    text[expanded] = 0;
    if (std::memchr(text, 0, expanded)) {
        d.report(MSG_NUL_IN_TEXT);
        if (!utf8) {
            unsigned char substitute = nul_substitute(reinterpret_cast<unsigned char *>(text), expanded);
            for (uint32_t i = 0; i < expanded; ++i)
                if (text[i] == 0) text[i] = static_cast<char>(substitute);
        }
    }
    if (!d.checks_off()) {
        if (utf8 && expanded && asn_utf8_count(reinterpret_cast<unsigned char *>(text), expanded) == 0)
            d.fail(MSG_UTF8_INVALID);
        if (desc->kind == KIND_CHAR_STRING && (desc->lookupIndex == 23 || desc->lookupIndex == 24))
            asn_check_time(d.ctx(), text, desc->lookupIndex == 23);
    }
    if (desc->kind == KIND_TIME_TEXT && d.der()) asn_check_time_value(d.ctx(), text);
    if (!inPlace && utf8 && enforced_bound(desc)) {
        uint32_t characters = asn_utf8_count(reinterpret_cast<unsigned char *>(text), expanded);
        if (characters > static_cast<uint32_t>(desc->bound)) d.fail(MSG_SIZE, characters);
    }
    return reinterpret_cast<unsigned char *>(text);
}

unsigned char *decode_bit_mask(Decoder &d, const Frame &f, const Header &h) {
    const AsnTypeDesc *desc = f.desc;
    if (desc->bound < 0) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    unsigned char *field = f.field ? f.field : static_cast<unsigned char *>(d.alloc(desc->size ? desc->size : 1));
    uint64_t room = desc->kind == KIND_CHAR_FIXED ? static_cast<uint64_t>(desc->bound)
                                                  : (static_cast<uint64_t>(desc->bound) + 7) / 8;
    unsigned char *data = field + (desc->kind == KIND_BIT_STRING_FIXED ? desc->dataOffset : 0);
    uint64_t space = desc->size - (data - field);
    if (room > space || (desc->kind == KIND_BIT_MASK && desc->size > 8)) d.fail(MSG_NOT_DECODABLE, NOT_DECODABLE_KIND);
    Contents c(d);
    c.read(h, mode_of(desc), room, desc->descFlags & DESC_NAMED_BITS);
    check_excess(d, desc, c);
    if (desc->kind != KIND_BIT_MASK) {
        c.join(data);
        if (desc->kind == KIND_BIT_STRING_FIXED && c.size())
            data[c.size() - 1] &= static_cast<unsigned char>(0xFF << c.unused_bits());
        std::memset(data + c.size(), desc->kind == KIND_CHAR_FIXED ? ' ' : 0, space - c.size());
        return field;
    }
    unsigned char bytes[8] = {};
    c.join(bytes);
    if (c.size()) bytes[c.size() - 1] &= static_cast<unsigned char>(0xFF << c.unused_bits());
    uint64_t value = 0;
    for (uint32_t i = 0; i < desc->size; ++i) value = value << 8 | bytes[i];
    asn_store_unsigned(d.ctx(), field, desc->size, value, MSG_FIELD_TOO_SMALL);
    return field;
}

namespace {

// Pieces of a string held as a list: one node per primitive segment.
class PieceList {
public:
    PieceList(Decoder &d, const AsnTypeDesc *desc, unsigned char *head) : d_(d), desc_(desc), link_(head) {
        store_pointer(head, nullptr);
    }

    void read(const Header &h) {
        if (!h.constructed) return add(h);
        for_each_segment(d_, h, mode_of(desc_), [this](const Header &s) { read(s); });
    }

private:
    void add(const Header &h) {
        Contents c(d_);
        c.read(h, mode_of(desc_), UINT64_MAX, false);
        bool back = desc_->kind >= 38;
        uint32_t links = back ? 2 * sizeof(void *) : sizeof(void *);
        kinds::PieceForm form = kinds::piece_form(desc_->kind);
        uint32_t payload =
            form == kinds::PieceForm::Counted ? sizeof(void *) : c.size() + (form == kinds::PieceForm::Text ? 1 : 0);
        auto *node = static_cast<unsigned char *>(d_.alloc(desc_->dataOffset + payload));
        bool bits = mode_of(desc_) == Mode::Bits;
        uint64_t count = c.size();
        if (form == kinds::PieceForm::Counted) {
            unsigned char *block = joined_block(d_, c);
            if (bits) count = bit_length(d_, desc_, block, c.size(), c.unused_bits());
            store_pointer(node + desc_->dataOffset, block);
        } else {
            c.join(node + desc_->dataOffset);
            if (bits) count = bit_length(d_, desc_, node + desc_->dataOffset, c.size(), c.unused_bits());
        }
        if (form != kinds::PieceForm::Text)
            asn_store_unsigned(d_.ctx(), node + links, desc_->lengthWidth, count, MSG_FIELD_TOO_SMALL);
        store_pointer(link_, node);
        if (back) store_pointer(node + sizeof(void *), previous_);
        previous_ = node;
        link_ = node;
    }

    Decoder &d_;
    const AsnTypeDesc *desc_;
    unsigned char *link_;
    unsigned char *previous_ = nullptr;
};

}  // namespace

unsigned char *decode_pieces(Decoder &d, const Frame &f, const Header &h) {
    unsigned char *head = f.field ? f.field : static_cast<unsigned char *>(d.alloc(sizeof(void *)));
    PieceList pieces(d, f.desc, head);
    pieces.read(h);
    return head;
}

}  // namespace ber
