// Contents of OCTET STRING, the character strings, INTEGER held as octets,
// OBJECT IDENTIFIER held as contents octets, and BIT STRING: lengths, size
// bounds, the shortest INTEGER form, UTF-8 checks and conversions, named-bit
// trimming and CER segments.
#include <algorithm>
#include <cstring>
#include <vector>

#include "asn_memory.h"
#include "asn_support.h"
#include "ber_string_output.h"

namespace ber_encoder {

namespace {

constexpr uint32_t kMaxHugeInteger = 4096;
// A BIT STRING segment carries 999 octets of bits and its unused-bits octet.
constexpr uint32_t kBitSegmentOctets = kSegmentOctets - 1;

bool named_bits(const AsnTypeDesc *desc) {
    return desc->first != 0 || (desc->descFlags & DESC_NAMED_BITS);
}

// Bits left once trailing zero bits are dropped (X.690 11.2.2).
uint64_t trimmed_bits(const unsigned char *bits, uint64_t count) {
    while (count && !(bits[(count - 1) / 8] >> (7 - (count - 1) % 8) & 1)) --count;
    return count;
}

unsigned unused_bits(uint64_t bits) {
    return static_cast<unsigned>((8 - bits % 8) % 8);
}

uint32_t unit_at(const StringSource &s, uint32_t i) {
    if (s.width == 2) {
        uint16_t u;
        std::memcpy(&u, s.data + 2 * size_t{i}, 2);
        return u;
    }
    uint32_t u;
    std::memcpy(&u, s.data + 4 * size_t{i}, 4);
    return u;
}

// The octets of one unit as written: its UTF-8 sequence or its big-endian form.
uint32_t unit_octets(Encoder &e, const StringSource &s, uint32_t i, unsigned char out[6]) {
    uint32_t unit = unit_at(s, i);
    if (s.utf8) {
        uint32_t n = utf8_sequence(unit, out);
        if (n == 0) e.fail(MSG_UNENCODABLE_UNIT, i);
        return n;
    }
    for (unsigned k = 0; k < s.width; ++k) out[k] = static_cast<unsigned char>(unit >> (8 * (s.width - 1 - k)));
    return s.width;
}

// Octets of the value's data, for the counted and inline layouts.
const unsigned char *data_of(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, bool inlineData,
                             uint64_t length, bool *external) {
    *external = (desc->descFlags & DESC_EXTERNAL_STORE) && !inlineData;
    if (inlineData) return field + desc->dataOffset;
    const unsigned char *data = byte_pointer(field + desc->dataOffset);
    if (!data && length) e.fail(MSG_NULL_VALUE, 0);
    return data;
}

// INTEGER octets in their shortest form (X.690 8.3.2); an unsigned
// magnitude whose first octet has its top bit set gets a leading 00.
StringSource huge_integer(Encoder &e, const AsnTypeDesc *desc, const unsigned char *data, uint64_t length,
                          std::vector<unsigned char> &owned) {
    if (length == 0) e.fail(MSG_EMPTY_INTEGER);
    bool twosComplement = desc->bound != 0;
    while (length > 1 &&
           ((data[0] == 0x00 && data[1] < 0x80) || (twosComplement && data[0] == 0xFF && data[1] >= 0x80))) {
        ++data;
        --length;
    }
    if (!twosComplement && data[0] >= 0x80) {
        owned.assign(1, 0x00);
        owned.insert(owned.end(), data, data + length);
        data = owned.data();
        ++length;
    }
    if (length > kMaxHugeInteger) e.fail(MSG_NUMBER_TOO_LARGE, length);
    StringSource s;
    s.data = data;
    s.count = static_cast<uint32_t>(length);
    return s;
}

// Length of a NUL-terminated text inline in `room` octets (or behind a pointer).
uint64_t text_length(Encoder &e, const AsnTypeDesc *desc, const unsigned char *text) {
    if (desc->descFlags & DESC_POINTER || desc->bound <= 0) return std::strlen(reinterpret_cast<const char *>(text));
    auto room = static_cast<size_t>(desc->bound);
    size_t n = strnlen(reinterpret_cast<const char *>(text), room);
    if (n == room) e.fail(MSG_TOO_MANY, n);  // no NUL inside the array
    return n;
}

// Writes bits with their unused-bits octet (the bits past the count written as 0).
uint32_t put_bits(Encoder &e, const unsigned char *data, uint64_t bits, bool external, Segments *segments) {
    uint64_t octets = (bits + 7) / 8;
    unsigned unused = unused_bits(bits);
    unsigned char last = octets ? static_cast<unsigned char>(data[octets - 1] & (0xFF << unused)) : 0;
    auto head = static_cast<uint32_t>(octets ? octets - 1 : 0);
    auto put_head = [&] {
        if (!head) return 0u;
        if (external) return e.put_external(data, head, true);
        return segments ? segments->write(data, head) : e.put_octets(data, head);
    };
    uint32_t written = 0;
    if (segments) {
        written += put_head();
        if (octets) written += segments->write(&last, 1);
        return written;
    }
    if (e.forwards()) {
        written += e.put_octet(static_cast<unsigned char>(unused));
        written += put_head();
        if (octets) written += e.put_octet(last);
    } else {
        if (octets) written += e.put_octet(last);
        written += put_head();
        written += e.put_octet(static_cast<unsigned char>(unused));
    }
    return written;
}

}  // namespace

uint32_t utf8_sequence(uint32_t unit, unsigned char out[6]) {
    static constexpr uint32_t kLimits[] = {0x7F, 0x7FF, 0xFFFF, 0x1FFFFF, 0x3FFFFFF, 0x7FFFFFFF};
    static constexpr unsigned char kLead[] = {0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    if ((unit >= 0xD800 && unit <= 0xDFFF) || unit == 0xFFFE || unit == 0xFFFF) return 0;
    uint32_t n = 0;
    while (n < 6 && unit > kLimits[n]) ++n;
    if (n == 6) return 0;
    ++n;
    for (uint32_t k = n - 1; k > 0; --k) {
        out[k] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        unit >>= 6;
    }
    out[0] = static_cast<unsigned char>(kLead[n - 1] | unit);
    return n;
}

uint64_t source_octets(Encoder &e, const StringSource &s) {
    if (s.width == 1) return s.count;
    if (!s.utf8) return uint64_t{s.count} * s.width;
    uint64_t total = 0;
    unsigned char sequence[6];
    for (uint32_t i = 0; i < s.count; ++i) total += unit_octets(e, s, i, sequence);
    return total;
}

Segments::Segments(Encoder &e, uint64_t octets, bool bits, unsigned lastUnusedBits)
    : e_(e), remaining_(octets), bits_(bits), lastUnused_(lastUnusedBits) {}

void Segments::open_segment() {
    uint32_t capacity = bits_ ? kBitSegmentOctets : kSegmentOctets;
    leftInSegment_ = static_cast<uint32_t>(std::min<uint64_t>(remaining_, capacity));
    written_ += e_.put_tag(bits_ ? 0x0003 : 0x0004, false);
    written_ += e_.put_length(leftInSegment_ + (bits_ ? 1 : 0));
    if (bits_) written_ += e_.put_octet(static_cast<unsigned char>(remaining_ == leftInSegment_ ? lastUnused_ : 0));
}

uint32_t Segments::write(const unsigned char *octets, uint32_t n) {
    uint32_t before = written_;
    while (n) {
        if (leftInSegment_ == 0) open_segment();
        uint32_t k = std::min(n, leftInSegment_);
        written_ += e_.put_octets(octets, k);
        octets += k;
        n -= k;
        leftInSegment_ -= k;
        remaining_ -= k;
    }
    return written_ - before;
}

uint32_t write_source(Encoder &e, const StringSource &s, Segments *segments) {
    if (s.external) {
        if (segments) e.fail(MSG_EXTERNAL_SEGMENTS);
        return e.put_external(s.data, s.count, true);
    }
    if (s.width == 1) {
        if (s.count == 0) return 0;
        return segments ? segments->write(s.data, s.count) : e.put_octets(s.data, s.count);
    }
    uint32_t written = 0;
    unsigned char octets[6];
    for (uint32_t k = 0; k < s.count; ++k) {
        uint32_t i = e.forwards() ? k : s.count - 1 - k;
        uint32_t n = unit_octets(e, s, i, octets);
        written += segments ? segments->write(octets, n) : e.put_octets(octets, n);
    }
    return written;
}

uint32_t put_decided_headers(Encoder &e, const AsnTypeDesc *headers, int form) {
    return e.put_indefinite_headers(headers, static_cast<unsigned>(e.tag_list(headers).size()), form, false, false);
}

uint32_t write_string(Encoder &e, const StringSource &s, int &form, const AsnTypeDesc *headers) {
    if (!e.forwards()) return write_source(e, s, nullptr);
    uint64_t octets = source_octets(e, s);
    uint32_t written = 0;
    if (form == 0) {
        form = octets <= kSegmentOctets ? 1 : 2;
        written += put_decided_headers(e, headers, form);
        if (form == 2) {
            Segments segments(e, octets, false, 0);
            write_source(e, s, &segments);
            return written + segments.written();
        }
    }
    written += e.put_length(octets);
    return written + write_source(e, s, nullptr);
}

uint32_t encode_string(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form,
                       const AsnTypeDesc *headers) {
    StringSource s;
    std::vector<unsigned char> owned;
    uint32_t kind = desc->kind;
    if (kind == KIND_CHAR_STRING) {
        uint64_t length = text_length(e, desc, field);
        if (!(desc->descFlags & DESC_POINTER) && desc->bound > 0)
            check_size(e, desc, length + 1, false);  // the bound counts the NUL
        if (!e.checks_off() && (desc->lookupIndex == 23 || desc->lookupIndex == 24))
            asn_check_time(e.ctx(), reinterpret_cast<const char *>(field), desc->lookupIndex == 23);
        s.data = field;
        s.count = static_cast<uint32_t>(length);
    } else if (kind == KIND_CHAR_FIXED) {
        uint32_t n = desc->size;
        while (n > 1 && (field[n - 1] == ' ' || field[n - 1] == 0)) --n;
        s.data = field;
        s.count = n;
    } else {
        uint64_t length = asn_read_uint(field, desc->lengthWidth);
        bool inlineData = kind == KIND_OCTET_STRING_INLINE || kind == KIND_CHAR_INLINE ||
                          ((kind == KIND_OBJECT_IDENTIFIER || kind == KIND_RELATIVE_OID) && desc->bound != -1);
        if (kind != KIND_HUGE_INTEGER) check_size(e, desc, length, inlineData && !(desc->descFlags & DESC_POINTER));
        if (length > UINT32_MAX) e.fail(MSG_LENGTH_TOO_LARGE, length);
        bool external;
        const unsigned char *data =
            length || kind == KIND_HUGE_INTEGER ? data_of(e, desc, field, inlineData, length, &external) : nullptr;
        if (!length) external = false;
        if (kind == KIND_HUGE_INTEGER) {
            s = huge_integer(e, desc, data, length, owned);
        } else {
            s.data = data;
            s.count = static_cast<uint32_t>(length);
            s.external = external;
            if (kind == KIND_BMP_STRING || kind == KIND_UNIVERSAL_STRING) {
                s.width = kind == KIND_BMP_STRING ? 2 : 4;
                s.utf8 = desc->lookupIndex == 12;
            }
        }
    }
    bool textKind = kind == KIND_CHAR_STRING || kind == KIND_CHAR_FIXED || kind == KIND_CHAR_INLINE ||
                    kind == KIND_CHAR_STRING_COUNTED;
    if (textKind && desc->lookupIndex == 12 && !e.checks_off() && s.count && !s.external &&
        asn_utf8_count(s.data, s.count) == 0)
        e.fail(MSG_UTF8_INVALID);
    return write_string(e, s, form, headers);
}

uint32_t encode_bit_string(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form,
                           const AsnTypeDesc *headers) {
    bool inlineData = desc->kind != KIND_BIT_STRING;
    uint64_t bits = desc->kind == KIND_BIT_STRING_FIXED ? static_cast<uint64_t>(std::max(desc->bound, 0))
                                                        : asn_read_uint(field, desc->lengthWidth);
    check_size(e, desc, bits, inlineData && !(desc->descFlags & DESC_POINTER));
    bool external = false;
    const unsigned char *data = bits ? data_of(e, desc, field, inlineData, bits, &external) : nullptr;
    if (bits && e.canonical() && named_bits(desc) && !external) bits = trimmed_bits(data, bits);
    if ((bits + 7) / 8 + 1 > UINT32_MAX) e.fail(MSG_LENGTH_TOO_LARGE, bits);
    uint64_t octets = (bits + 7) / 8;
    if (!e.forwards()) return put_bits(e, data, bits, external, nullptr);
    uint32_t written = 0;
    if (form == 0) {
        form = octets + 1 <= kSegmentOctets ? 1 : 2;
        written += put_decided_headers(e, headers, form);
        if (form == 2) {
            if (external) e.fail(MSG_EXTERNAL_SEGMENTS);
            Segments segments(e, octets, true, unused_bits(bits));
            put_bits(e, data, bits, false, &segments);
            return written + segments.written();
        }
    }
    written += e.put_length(octets + 1);
    return written + put_bits(e, data, bits, external, nullptr);
}

uint32_t encode_bit_mask(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    unsigned size = std::min<unsigned>(desc->size, 8);
    uint64_t value = asn_read_uint(field, size);
    unsigned char octets[8];
    for (unsigned i = 0; i < size; ++i) octets[i] = static_cast<unsigned char>(value >> (8 * (size - 1 - i)));
    uint64_t bits = std::min<uint64_t>(desc->bound < 0 ? 0 : static_cast<uint64_t>(desc->bound), size * 8u);
    if (e.canonical() && named_bits(desc) && !e.measuring()) bits = trimmed_bits(octets, bits);
    uint32_t written = 0;
    if (e.forwards()) written += e.put_length((bits + 7) / 8 + 1);
    return written + put_bits(e, octets, bits, false, nullptr);
}

}  // namespace ber_encoder
