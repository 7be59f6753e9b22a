// Contents of BOOLEAN, NULL, INTEGER and ENUMERATED held in native fields,
// OBJECT IDENTIFIER held as arcs, and UTCTime and GeneralizedTime held as
// time records. All primitive: filling forwards each writes its own length.
#include <string>
#include <vector>

#include "ber_encoder.h"

namespace ber_encoder {

namespace {

// The listed value of an ENUMERATED held as an index into its value list
// (tables that store enumerations as indexes).
int64_t listed_value(Encoder &e, const AsnTypeDesc *desc, uint64_t index) {
    const AsnValueEntry *values = e.table().values;
    int64_t n = static_cast<int64_t>(values[desc->first].number);
    int64_t usable = (desc->descFlags & DESC_EXTENSIBLE) ? n - 1 : n;
    if (usable <= 0 || (index & 0xFFFFFFFF) >= static_cast<uint64_t>(usable)) e.fail(MSG_ENUM_INDEX, index);
    const auto *list = static_cast<const int32_t *>(values[desc->first + 1].pointer);
    return list[index & 0xFFFFFFFF];
}

bool enumerated_by_index(const Encoder &e, const AsnTypeDesc *desc) {
    return (desc->kind == KIND_ENUMERATED_SIGNED || desc->kind == KIND_ENUMERATED) &&
           (e.table().tableFlags & TABLE_ENUM_AS_INDEX) && desc->first != 0;
}

// Octets of an unsigned value with a leading 0 octet where its top bit is set.
unsigned unsigned_octets(uint64_t v) {
    uint64_t w = v >> 7;
    unsigned k = 1;
    while (w) {
        w >>= 8;
        ++k;
    }
    return k;
}

// Octets of the shortest two's-complement form (X.690 8.3.2): a negative
// value needs as many as its complement.
unsigned signed_octets(int64_t v) {
    return unsigned_octets(static_cast<uint64_t>(v < 0 ? ~v : v));
}

uint32_t bit_length(uint32_t value) {
    uint32_t bits = 1;
    while (value >>= 1) ++bits;
    return bits;
}

uint32_t subidentifier_size(uint32_t value) {
    return (bit_length(value) + 6) / 7;
}

// Base-128 digits, most significant first, all but the last with 0x80 (X.690 8.19.2).
uint32_t put_subidentifier(Encoder &e, uint32_t value) {
    unsigned char octets[5];
    uint32_t n = subidentifier_size(value);
    for (uint32_t i = 0; i < n; ++i) {
        unsigned shift = 7 * (n - 1 - i);
        octets[i] = static_cast<unsigned char>((value >> shift & 0x7F) | (i + 1 < n ? 0x80 : 0));
    }
    return e.put_octets(octets, n);
}

// The first two arcs form one sub-identifier 40 * a1 + a2 (X.690 8.19.4).
uint32_t joined_arcs(Encoder &e, uint64_t a1, uint64_t a2) {
    if (a1 > 2) e.fail(MSG_BAD_ARCS, a1);
    if (a1 < 2 && a2 >= 40) e.fail(MSG_BAD_ARCS, a2);
    uint64_t joined = 40 * a1 + a2;
    if (joined > UINT32_MAX) e.fail(MSG_BAD_ARCS, a2);
    return static_cast<uint32_t>(joined);
}

// Text digits of a time field: exactly n, message 73 when more are needed.
void put_digits(Encoder &e, std::string &text, uint16_t value, unsigned n) {
    std::string digits = std::to_string(value);
    if (digits.size() > n) e.fail(MSG_TIME_DIGITS, value);
    text.append(n - digits.size(), '0');
    text += digits;
}

}  // namespace

uint32_t encode_number(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    uint32_t written = 0;
    switch (desc->kind) {
    case KIND_BOOLEAN:
        if (e.forwards()) written += e.put_length(1);
        return written + e.put_octet(field[0] ? 0xFF : 0x00);
    case KIND_NULL:
        return e.forwards() ? e.put_length(0) : 0;
    case KIND_INTEGER:
    case KIND_ENUMERATED_SIGNED: {
        int64_t v = asn_read_native_int(field, desc->lengthWidth);
        if (enumerated_by_index(e, desc)) v = listed_value(e, desc, static_cast<uint64_t>(v));
        unsigned k = signed_octets(v);
        if (e.forwards()) written += e.put_length(k);
        return written + e.put_signed(k, v);
    }
    default: {
        uint64_t v = asn_read_uint(field, desc->lengthWidth);
        if (enumerated_by_index(e, desc)) {
            int64_t listed = listed_value(e, desc, v);
            unsigned k = signed_octets(listed);
            if (e.forwards()) written += e.put_length(k);
            return written + e.put_signed(k, listed);
        }
        unsigned k = unsigned_octets(v);
        if (e.forwards()) written += e.put_length(k);
        return written + e.put_unsigned(k, v);
    }
    }
}

uint32_t encode_oid_arcs(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    // The arcs, cut to 32 bits: inline, behind a pointer, or one per list node.
    std::vector<uint32_t> arcs;
    if (desc->kind == KIND_OID_ARCS_LIST) {
        for (const void *node = read_pointer(field); node; node = read_pointer(node))
            arcs.push_back(static_cast<uint32_t>(
                asn_read_uint(static_cast<const unsigned char *>(node) + desc->dataOffset, desc->lengthWidth)));
    } else {
        uint16_t n;
        std::memcpy(&n, field, sizeof n);
        if (n < 2) e.fail(MSG_BAD_ARCS, n);
        const unsigned char *at = field + desc->dataOffset;
        if (desc->kind == KIND_OID_ARCS_POINTER) {
            at = byte_pointer(at);
            if (!at) e.fail(MSG_NULL_VALUE, 0);
        }
        for (uint16_t i = 0; i < n; ++i)
            arcs.push_back(static_cast<uint32_t>(asn_read_uint(at + size_t{i} * desc->count, desc->lengthWidth)));
    }
    if (arcs.size() < 2) e.fail(MSG_BAD_ARCS, arcs.size());
    if (desc->descFlags & DESC_SIZE_BOUND && desc->bound >= 0 && arcs.size() > static_cast<size_t>(desc->bound))
        e.fail(MSG_TOO_MANY, arcs.size());
    uint32_t first = joined_arcs(e, arcs[0], arcs[1]);
    uint32_t written = 0;
    if (e.forwards()) {
        uint64_t length = subidentifier_size(first);
        for (size_t i = 2; i < arcs.size(); ++i) length += subidentifier_size(arcs[i]);
        written += e.put_length(length);
        written += put_subidentifier(e, first);
        for (size_t i = 2; i < arcs.size(); ++i) written += put_subidentifier(e, arcs[i]);
    } else {
        for (size_t i = arcs.size(); i-- > 2;) written += put_subidentifier(e, arcs[i]);
        written += put_subidentifier(e, first);
    }
    return written;
}

uint32_t encode_time(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field) {
    AsnTime t;
    std::memcpy(&t, field, sizeof t);
    bool utc = desc->kind == KIND_UTC_TIME;
    // A measurement of DER counts BER octets but keeps DER's time rules.
    bool canonical = e.canonical() || (e.ctx()->modeBits & MODE_DER_MEASURED);
    int64_t value;
    if (!e.checks_off())
        if (int message = asn_time_out_of_range(&t, utc, &value)) e.fail(message, static_cast<uint64_t>(value));
    std::string text;
    if (utc) {
        int year = t.year % 100;
        put_digits(e, text, static_cast<uint16_t>(year < 0 ? year + 100 : year), 2);
    } else {
        if (t.year < 0 || t.year > 9999) e.fail(MSG_TIME_DIGITS, static_cast<uint64_t>(static_cast<int64_t>(t.year)));
        put_digits(e, text, static_cast<uint16_t>(t.year), 4);
    }
    for (int16_t part : {t.month, t.day, t.hour, t.minute, t.second})
        put_digits(e, text, static_cast<uint16_t>(part), 2);
    bool fraction = false;
    if (!utc) {
        // Milliseconds without trailing zeros (X.690 11.7.3, 11.7.4).
        std::string ms;
        put_digits(e, ms, static_cast<uint16_t>(t.fraction), 3);
        while (!ms.empty() && ms.back() == '0') ms.pop_back();
        if (!ms.empty()) {
            text += '.';
            text += ms;
            fraction = true;
        }
    }
    uint32_t options = e.ctx()->timeOptions;
    bool dropSeconds = options & (utc ? TIME_DROP_ZERO_SECONDS_UTC : TIME_DROP_ZERO_SECONDS_GENERALIZED);
    if (dropSeconds && !fraction && t.second == 0) text.resize(text.size() - 2);
    if (t.utc) {
        text += 'Z';
    } else if (!utc && canonical) {
        e.fail(MSG_DER_TIME);
    } else if (t.zone != 0) {
        if (utc && canonical && !(options & TIME_UTC_OFFSET_ALLOWED)) e.fail(MSG_DER_TIME);
        int minutes = t.zone < 0 ? -t.zone : t.zone;
        text += t.zone < 0 ? '-' : '+';
        if (minutes / 60 > 99) e.fail(MSG_TIME_DIGITS, static_cast<uint64_t>(minutes / 60));
        put_digits(e, text, static_cast<uint16_t>(minutes / 60), 2);
        put_digits(e, text, static_cast<uint16_t>(minutes % 60), 2);
    } else if (utc) {
        text += 'Z';
    }
    uint32_t written = 0;
    if (e.forwards()) written += e.put_length(text.size());
    return written +
           e.put_octets(reinterpret_cast<const unsigned char *>(text.data()), static_cast<uint32_t>(text.size()));
}

}  // namespace ber_encoder
