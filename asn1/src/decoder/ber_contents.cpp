// Contents of the primitive kinds: numbers, NULL, BOOLEAN, the strings in
// their counted, NUL-terminated and bit-mask forms, and the times.
#include <cstring>
#include <string>
#include <vector>

#include "asn_memory.h"
#include "asn_support.h"
#include "ber_decoder.h"

namespace ber {

namespace {

enum class Mode { Bits, Octets, Characters };

// The contents of a string value: a view of the input when the encoding is
// primitive, else the segments joined in `joined`.
struct Contents {
    const unsigned char *data = nullptr;
    uint32_t size = 0;
    uint8_t unusedBits = 0;
    std::vector<unsigned char> joined;
};

// Segments of a constructed string, nested to any depth within the limit.
void gather_segments(Decoder &d, const Header &h, uint32_t end, Mode mode, Contents &out, bool &sawUnused,
                     bool &anyOctets) {
    DepthGuard depth(d.ctx());
    Extent extent = d.extent_of(h, end);
    uint32_t inner = extent.indefinite ? end : extent.end;
    uint16_t segmentTag = mode == Mode::Bits ? 0x0003 : 0x0004;
    while (!d.at_end(extent)) {
        Header s = d.read_header(inner);
        if (s.tag != segmentTag) d.fail_tags(MSG_TAG_DIFFERS, segmentTag, s.tag);
        if (s.constructed) {
            gather_segments(d, s, inner, mode, out, sawUnused, anyOctets);
            continue;
        }
        uint32_t length = static_cast<uint32_t>(s.length);
        if (mode == Mode::Bits) {
            if (sawUnused) d.fail(MSG_EOC_OUT_OF_PLACE);
            if (length == 0) d.fail(MSG_BAD_CONTENTS);
            uint8_t unused = *d.take(1, inner);
            if (unused > 7 || (unused && length == 1)) d.fail(MSG_UNUSED_BITS, unused);
            --length;
            out.unusedBits = unused;
            sawUnused = unused != 0;
        }
        const unsigned char *p = d.take(length, inner);
        out.joined.insert(out.joined.end(), p, p + length);
        anyOctets |= length != 0;
    }
}

Contents read_contents(Decoder &d, const Header &h, uint32_t end, Mode mode) {
    Contents c;
    if (!h.constructed) {
        uint32_t length = static_cast<uint32_t>(h.length);
        if (mode == Mode::Bits && length != 0) {
            c.unusedBits = *d.take(1, end);
            --length;
            if (c.unusedBits > 7 || (c.unusedBits && length == 0)) d.fail(MSG_UNUSED_BITS, c.unusedBits);
        }
        c.data = d.take(length, end);
        c.size = length;
        return c;
    }
    bool sawUnused = false, anyOctets = false;
    gather_segments(d, h, end, mode, c, sawUnused, anyOctets);
    if (mode == Mode::Bits && !anyOctets && !d.relaxed() && !c.joined.empty()) d.fail(MSG_LENGTHS_DO_NOT_NEST);
    // Empty contents still point somewhere: memcpy and memchr take no null pointer, even
    // for no octets.
    static const unsigned char kNoOctets[1] = {0};
    c.data = c.joined.empty() ? kNoOctets : c.joined.data();
    c.size = static_cast<uint32_t>(c.joined.size());
    return c;
}

void store_pointer(unsigned char *field, const void *pointer) {
    std::memcpy(field, &pointer, sizeof pointer);
}

// One block of exactly n octets holding the contents (none for n = 0).
unsigned char *copy_out(Decoder &d, const unsigned char *data, uint32_t n) {
    if (n == 0) return nullptr;
    auto *block = static_cast<unsigned char *>(d.alloc(n));
    std::memcpy(block, data, n);
    return block;
}

// The largest count a value of the type may have, or UINT64_MAX.
uint64_t size_bound(Decoder &d, const AsnTypeDesc *desc) {
    if (!(desc->descFlags & DESC_SIZE_BOUND) || (desc->descFlags & DESC_EXTENSIBLE) || desc->bound < 0)
        return UINT64_MAX;
    if (desc->kind == KIND_BIT_STRING &&
        (!(desc->descFlags & DESC_CONSTRAINED) || (d.flags() & FLAG_NO_CONSTRAINT_CHECK)))
        return UINT64_MAX;
    return static_cast<uint64_t>(desc->bound);
}

void check_size(Decoder &d, const AsnTypeDesc *desc, uint64_t count) {
    if (count > size_bound(d, desc)) d.fail(MSG_SIZE, count);
}

// X.690 8.19.2: every sub-identifier in its fewest octets, the last one complete.
void check_identifier_octets(Decoder &d, const unsigned char *p, uint32_t n) {
    bool groupStart = true;
    for (uint32_t i = 0; i < n; ++i) {
        if (groupStart && p[i] == 0x80) d.fail(MSG_ARC_EMPTY_GROUP);
        groupStart = !(p[i] & 0x80);
    }
    if (n && (p[n - 1] & 0x80)) d.fail(MSG_BAD_CONTENTS);
}

uint32_t utf8_sequence(Decoder &d, const unsigned char *p, uint32_t left, uint32_t *unit) {
    unsigned lead = p[0];
    unsigned extra = lead < 0x80    ? 0
                     : lead >= 0xFC ? 5
                     : lead >= 0xF8 ? 4
                     : lead >= 0xF0 ? 3
                     : lead >= 0xE0 ? 2
                     : lead >= 0xC0 ? 1
                                    : 6;
    if (extra == 6 || extra >= left) d.fail(MSG_UTF8_INVALID);
    uint32_t value = extra ? lead & (0x3F >> extra) : lead;
    for (unsigned k = 1; k <= extra; ++k) {
        if ((p[k] & 0xC0) != 0x80) d.fail(MSG_UTF8_INVALID);
        value = value << 6 | (p[k] & 0x3F);
    }
    *unit = value;
    return extra + 1;
}

// BMPString and UniversalString: units of 2 or 4 big-endian octets (or UTF-8
// sequences) into an array in native order.
void store_wide(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Contents &c) {
    unsigned width = desc->kind == KIND_BMP_STRING ? 2 : 4;
    bool utf8 = desc->lookupIndex == 12;
    std::vector<uint32_t> units;
    if (utf8) {
        for (uint32_t i = 0; i < c.size;) {
            uint32_t unit;
            i += utf8_sequence(d, c.data + i, c.size - i, &unit);
            if (width == 2 && unit > 0xFFFF) d.fail(MSG_CODE_POINT_TOO_LARGE, unit);
            units.push_back(unit);
        }
    } else {
        if (c.size % width) d.fail(MSG_WIDE_REMAINDER, c.size);
        for (uint32_t i = 0; i < c.size; i += width) {
            uint32_t unit = 0;
            for (unsigned k = 0; k < width; ++k) unit = unit << 8 | c.data[i + k];
            units.push_back(unit);
        }
    }
    check_size(d, desc, units.size());
    void *array = nullptr;
    if (!units.empty()) {
        array = d.alloc(static_cast<uint32_t>(units.size() * width));
        for (size_t i = 0; i < units.size(); ++i) {
            if (width == 2) {
                uint16_t u = static_cast<uint16_t>(units[i]);
                std::memcpy(static_cast<unsigned char *>(array) + 2 * i, &u, 2);
            } else {
                std::memcpy(static_cast<unsigned char *>(array) + 4 * i, &units[i], 4);
            }
        }
    }
    asn_store_unsigned(d.ctx(), field, desc->lengthWidth, units.size(), MSG_FIELD_TOO_SMALL);
    store_pointer(field + desc->dataOffset, array);
}

bool is_bit_string(uint32_t kind) {
    return kind == KIND_BIT_STRING || kind == KIND_BIT_MASK;
}

}  // namespace

void decode_counted(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    bool bits = is_bit_string(desc->kind);
    bool utf8Text = desc->kind == KIND_CHAR_STRING_COUNTED && desc->lookupIndex == 12;
    Mode mode = bits                                                    ? Mode::Bits
                : (desc->kind == KIND_CHAR_STRING_COUNTED && !utf8Text) ? Mode::Characters
                                                                        : Mode::Octets;
    if (h.constructed && (desc->kind == KIND_HUGE_INTEGER)) d.fail(MSG_CONSTRUCTED_NOT_ALLOWED);
    Contents c = read_contents(d, h, end, mode);
    uint64_t count = c.size;
    switch (desc->kind) {
    case KIND_BIT_STRING:
        if (c.size == 0 && (d.flags() & FLAG_CLEARS_RELAXED)) d.fail(MSG_BAD_CONTENTS);
        count = uint64_t{c.size} * 8 - c.unusedBits;
        break;
    case KIND_HUGE_INTEGER:
        if (c.size == 0) d.fail(MSG_BAD_CONTENTS);
        if (!d.relaxed() && c.size > 1 &&
            ((c.data[0] == 0xFF && (c.data[1] & 0x80)) || (c.data[0] == 0x00 && !(c.data[1] & 0x80))))
            d.fail(MSG_NON_MINIMAL_NUMBER);
        if (c.size > 4096) d.fail(MSG_LENGTH_TOO_LARGE, c.size);
        break;
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        if (c.size == 0 && !d.relaxed()) d.fail(MSG_BAD_CONTENTS);
        if (d.der()) check_identifier_octets(d, c.data, c.size);
        break;
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
        return store_wide(d, desc, field, c);
    default:
        break;
    }
    if (utf8Text && c.size && !(d.ctx()->encodeFlags & FLAG_NO_CONSTRAINT_CHECK) && asn_utf8_count(c.data, c.size) == 0)
        d.fail(MSG_UTF8_INVALID);
    check_size(d, desc, count);
    unsigned char *block = copy_out(d, c.data, c.size);
    if (bits && block && c.unusedBits) block[c.size - 1] &= static_cast<unsigned char>(0xFF << c.unusedBits);
    asn_store_unsigned(d.ctx(), field, desc->lengthWidth, count, MSG_FIELD_TOO_SMALL);
    store_pointer(field + desc->dataOffset, block);
}

void decode_text(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    bool utf8 = desc->lookupIndex == 12;
    Contents c = read_contents(d, h, end, utf8 ? Mode::Octets : Mode::Characters);
    if (std::memchr(c.data, 0, c.size)) d.fail(MSG_NUL_IN_TEXT);
    if (!(d.flags() & FLAG_NO_CONSTRAINT_CHECK)) {
        if (utf8 && c.size && asn_utf8_count(c.data, c.size) == 0) d.fail(MSG_UTF8_INVALID);
    }
    uint64_t characters = utf8 && c.size ? asn_utf8_count(c.data, c.size) : c.size;
    char *text;
    if (desc->descFlags & DESC_POINTER) {
        check_size(d, desc, characters);
        text = static_cast<char *>(d.alloc(c.size + 1));
        store_pointer(field, text);
    } else {
        // Inline text: `bound` octets of room, the NUL included.
        if (desc->bound <= 0 || c.size >= static_cast<uint32_t>(desc->bound)) d.fail(MSG_SIZE, characters);
        text = reinterpret_cast<char *>(field);
    }
    std::memcpy(text, c.data, c.size);
    text[c.size] = 0;
    if (!(d.flags() & FLAG_NO_CONSTRAINT_CHECK) && (desc->lookupIndex == 23 || desc->lookupIndex == 24))
        asn_check_time(d.ctx(), text, desc->lookupIndex == 23);
}

void decode_bit_mask(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    if (desc->bound < 0 || desc->size == 0 || desc->size > 8) d.fail(MSG_NOT_DECODABLE, 5);
    Contents c = read_contents(d, h, end, desc->kind == KIND_BIT_MASK ? Mode::Bits : Mode::Octets);
    uint32_t room = desc->kind == KIND_CHAR_FIXED ? static_cast<uint32_t>(desc->bound)
                                                  : (static_cast<uint32_t>(desc->bound) + 7) / 8;
    if (room > desc->size) room = desc->size;
    if (c.size > room) {
        // Named bits past the last one may only be trailing zero bits.
        bool zeros = true;
        for (uint32_t i = room; i < c.size; ++i) zeros &= c.data[i] == 0;
        if (!zeros || !(desc->descFlags & DESC_NAMED_BITS)) d.fail(MSG_SIZE, uint64_t{c.size} * 8 - c.unusedBits);
    }
    uint32_t n = c.size < room ? c.size : room;
    if (desc->kind != KIND_BIT_MASK) {
        std::memcpy(field, c.data, n);
        std::memset(field + n, desc->kind == KIND_CHAR_FIXED ? ' ' : 0, desc->size - n);
        return;
    }
    unsigned char bytes[8] = {};
    std::memcpy(bytes, c.data, n);
    if (n == c.size && n && c.unusedBits) bytes[n - 1] &= static_cast<unsigned char>(0xFF << c.unusedBits);
    uint64_t value = 0;
    for (uint32_t i = 0; i < desc->size; ++i) value = value << 8 | bytes[i];
    asn_store_unsigned(d.ctx(), field, desc->size, value, MSG_FIELD_TOO_SMALL);
}

void decode_number(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    if (h.constructed) d.fail(MSG_CONSTRUCTED_NOT_ALLOWED);
    uint32_t length = static_cast<uint32_t>(h.length);
    const unsigned char *p = d.take(length, end);
    switch (desc->kind) {
    case KIND_NULL:
        if (length) d.fail(MSG_BAD_CONTENTS);
        field[0] = 0;
        return;
    case KIND_BOOLEAN: {
        if (length != 1) d.fail(MSG_BAD_CONTENTS);
        field[0] = p[0] != 0;
        return;
    }
    case KIND_INTEGER:
    case KIND_ENUMERATED_SIGNED: {
        if (length == 0) d.fail(MSG_BAD_CONTENTS);
        if (length > 1 && !d.relaxed() && ((p[0] == 0xFF && (p[1] & 0x80)) || (p[0] == 0x00 && !(p[1] & 0x80))))
            d.fail(MSG_NON_MINIMAL_NUMBER);
        if (length > 8) d.fail(MSG_COUNT_TOO_LARGE, length);
        int64_t value = static_cast<int8_t>(p[0]);
        for (uint32_t i = 1; i < length; ++i) value = static_cast<int64_t>(static_cast<uint64_t>(value) << 8 | p[i]);
        asn_store_signed(d.ctx(), field, desc->size, value, MSG_COUNT_TOO_LARGE);
        return;
    }
    case KIND_UNSIGNED:
    case KIND_ENUMERATED: {
        if (length == 0) d.fail(MSG_BAD_CONTENTS);
        if ((p[0] & 0x80) && !d.relaxed()) d.fail(MSG_UNSIGNED_NEGATIVE);
        if (length > 1 && p[0] == 0x00 && !(p[1] & 0x80) && !d.relaxed()) d.fail(MSG_NON_MINIMAL_NUMBER);
        uint32_t skip = (length > 1 && p[0] == 0) ? 1 : 0;
        if (length - skip > 8) d.fail(MSG_COUNT_TOO_LARGE, length);
        uint64_t value = 0;
        for (uint32_t i = skip; i < length; ++i) value = value << 8 | p[i];
        asn_store_unsigned(d.ctx(), field, desc->size, value, MSG_COUNT_TOO_LARGE);
        return;
    }
    default:
        d.fail(MSG_NOT_DECODABLE, 5);
    }
}

void decode_time(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end) {
    Contents c = read_contents(d, h, end, Mode::Characters);
    bool utc = desc->kind == KIND_UTC_TIME;
    bool strict = d.der() && !(d.ctx()->relaxFlags & 0x8000);
    AsnTime time{};
    uint32_t consumed = 0;
    std::string text(reinterpret_cast<const char *>(c.data), c.size);
    int result = parse_time(text.c_str(), c.size, &time, utc, strict, &consumed);
    if (result >= 2) d.fail(MSG_DER_TIME);
    if (consumed != c.size || result == 1) d.fail(MSG_BAD_CONTENTS);
    if (strict && !time.utc) d.fail(MSG_DER_TIME);
    if (!(d.flags() & FLAG_NO_CONSTRAINT_CHECK)) {
        struct Range {
            int value, low, high, message;
        } ranges[] = {
            {time.month, 1, 12, MSG_TIME_MONTH},   {time.day, 1, 31, MSG_TIME_DAY},
            {time.hour, 0, 23, MSG_TIME_HOUR},     {time.minute, 0, 59, MSG_TIME_MINUTE},
            {time.second, 0, 59, MSG_TIME_SECOND}, {time.fraction, 0, utc ? 0 : 999, 79},
        };
        for (const Range &r : ranges)
            if (r.value < r.low || r.value > r.high) d.fail(r.message, static_cast<uint64_t>(r.value));
    }
    std::memcpy(field, &time, sizeof time);
}

}  // namespace ber
