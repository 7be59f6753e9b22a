// Display names of types and membership in character-set objects.
#include <algorithm>
#include <iterator>

#include "asn_memory.h"
#include "asn_support.h"

namespace {

struct UniversalName {
    uint32_t number;
    const char *name;
};

// Sorted by universal tag number (X.680).
constexpr UniversalName kUniversal[] = {
    {1, "BOOLEAN"},
    {2, "INTEGER"},
    {3, "BIT STRING"},
    {4, "OCTET STRING"},
    {5, "NULL"},
    {6, "OBJECT IDENTIFIER"},
    {7, "ObjectDescriptor"},
    {8, "EXTERNAL"},
    {9, "REAL"},
    {10, "ENUMERATED"},
    {11, "EMBEDDED PDV"},
    {12, "UTF8String"},
    {13, "RELATIVE-OID"},
    {14, "TIME"},
    {16, "SEQUENCE"},
    {17, "SET"},
    {18, "NumericString"},
    {19, "PrintableString"},
    {20, "TeletexString"},
    {21, "VideotexString"},
    {22, "IA5String"},
    {23, "UTCTime"},
    {24, "GeneralizedTime"},
    {25, "GraphicString"},
    {26, "VisibleString"},
    {27, "GeneralString"},
    {28, "UniversalString"},
    {29, "CHARACTER STRING"},
    {30, "BMPString"},
    {31, "DATE"},
    {32, "TIME-OF-DAY"},
    {33, "DATE-TIME"},
    {34, "DURATION"},
};

const char *universal_name(uint32_t number) {
    auto it = std::lower_bound(std::begin(kUniversal), std::end(kUniversal), number,
                               [](const UniversalName &u, uint32_t n) { return u.number < n; });
    return it != std::end(kUniversal) && it->number == number ? it->name : nullptr;
}

const char *kind_name(uint32_t kind) {
    switch (kind) {
    case 0:
    case 55:
    case 62:
        return "INTEGER";
    case 1:
    case 2:
    case 3:
    case 4:
    case 33:
    case 34:
    case 40:
    case 41:
        return "BIT STRING";
    case 5:
        return "NULL";
    case 6:
    case 58:
        return "ENUMERATED";
    case 7:
    case 59:
    case 60:
        return "REAL";
    case 8:
        return "BOOLEAN";
    case 9:
    case 10:
    case 45:
    case 46:
    case 51:
    case 64:
    case 65:
        return "open type";
    case 11:
    case 56:
        return "SET";
    case 12:
    case 57:
        return "SEQUENCE";
    case 13:
        return "CHOICE";
    case 14:
    case 15:
    case 16:
    case 47:
    case 76:
        return "SET OF";
    case 17:
    case 18:
    case 19:
    case 48:
    case 77:
        return "SEQUENCE OF";
    case 20:
    case 21:
    case 31:
    case 32:
    case 38:
    case 39:
        return "OCTET STRING";
    case 22:
    case 23:
    case 24:
    case 25:
    case 35:
    case 36:
    case 37:
    case 42:
    case 43:
    case 44:
        return "character string";
    case 26:
    case 27:
    case 28:
    case 63:
        return "OBJECT IDENTIFIER";
    case 29:
        return "UTCTime";
    case 30:
        return "GeneralizedTime";
    case 49:
        return "CLASS";
    case 50:
        return "class field";
    case 53:
        return "BMPString";
    case 54:
        return "UniversalString";
    case 74:
        return "RELATIVE-OID";
    case 75:
        return "CONTAINING";
    case 78:
        return "TIME";
    default:
        return "unknown type";
    }
}

bool char_string_kind(uint32_t kind) {
    return (kind >= 22 && kind <= 25) || (kind >= 35 && kind <= 37) || (kind >= 42 && kind <= 44);
}

// Skips the base-128 numbers announced by a name record's header; returns
// the position after them, counting `limit` presence bits at most.
const unsigned char *skip_announced(const unsigned char *p, unsigned limit, bool *more, unsigned *announced) {
    unsigned bits = *p & 0x0F;
    bool extended = *p & 0x10;
    ++p;
    unsigned count = 0, seen = 0;
    for (unsigned b = 0; b < 4 && seen < limit; ++b, ++seen) count += bits >> b & 1;
    while (extended) {
        unsigned byte = *p++;
        for (unsigned b = 0; b < 7 && seen < limit; ++b, ++seen) count += byte >> b & 1;
        extended = byte & 0x80;
    }
    *more = false;
    *announced = count;
    return p;
}

const unsigned char *skip_numbers(const unsigned char *p, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        while (*p++ & 0x80) {}
    return p;
}

}  // namespace

extern "C" {

const char *asn_type_name(const AsnTypeDesc *desc) {
    const char *name = nullptr;
    if (char_string_kind(desc->kind))
        name = universal_name(desc->lookupIndex);
    else if ((desc->kind == KIND_BMP_STRING || desc->kind == KIND_UNIVERSAL_STRING) && desc->lookupIndex == 12)
        name = "UTF8String";
    else if (desc->kind == KIND_TIME_TEXT &&
             (desc->lookupIndex == 14 || (desc->lookupIndex >= 31 && desc->lookupIndex <= 34)))
        name = universal_name(desc->lookupIndex);
    return name ? name : kind_name(desc->kind);
}

const char *asn_type_name_text(const unsigned char *record) {
    if (!record) return "unnamed type";
    if (record[0] & 0x80) return reinterpret_cast<const char *>(record + 1);
    if (record[0] >= 32) return reinterpret_cast<const char *>(record);
    bool more;
    unsigned announced;
    const unsigned char *p = skip_announced(record, ~0u, &more, &announced);
    return reinterpret_cast<const char *>(skip_numbers(p, announced));
}

const char *asn_name_record_entry(AsnContext *ctx, const unsigned char *record, unsigned count) {
    const char *const *names = ctx && ctx->state ? ctx->state->nameTable : nullptr;
    if (!names || !record) return nullptr;
    if (record[0] & 0x80) return names[record[0] & 0x7F];
    bool more;
    unsigned announced;
    bool extra = record[0] & 0x10;
    const unsigned char *p = skip_announced(record, count, &more, &announced);
    p = skip_numbers(p, announced + (extra ? 1 : 0));
    uint32_t index = 0;
    do { index = index << 7 | (*p & 0x7F); } while (*p++ & 0x80);
    return names[index];
}

bool asn_char_in_set(const int32_t *node, uint32_t c) {
    for (int guard = 0; guard < 1 << 16; ++guard) {
        int32_t defaultWord = node[0];
        uint32_t control = static_cast<uint32_t>(node[1]);
        uint32_t form = control >> 30;
        uint32_t first = static_cast<uint32_t>(node[2]);
        if (c < first) {
            if (!(control & (1u << 25))) return false;
            const int32_t *lower = form == 1 ? node + 1 : form >= 2 ? node + ((control >> 26) & 7) : node;
            node = lower + (defaultWord != -1 ? 1 : 0);
            continue;
        }
        if (form == 1 && c <= static_cast<uint32_t>(node[3])) return true;
        if (form >= 2) {
            uint32_t count = (control >> 26) & 7;
            for (uint32_t i = 0; i < count; ++i)
                if (static_cast<uint32_t>(node[2 + i]) == c) return true;
        }
        if (form == 0 && c == first) return true;
        uint32_t distance = control & 0xFFFF;
        if (distance == 0) return false;
        node += distance;
    }
    return false;
}

}  // extern "C"
