// Absent DEFAULT components get their default values.
#include <cstring>

#include "asn_support.h"

namespace {

bool bit_set(const unsigned char *record, unsigned width, int bit, bool presenceBytes) {
    if (presenceBytes) return record[bit / 8] >> (7 - bit % 8) & 1;
    return asn_presence_bit(record, static_cast<unsigned>(bit), width);
}

// Bytes of a DEFAULT value to copy into a record's field.
size_t default_bytes(const AsnTypeDesc *type, const void *value) {
    switch (type->kind) {
    case KIND_BIT_STRING_INLINE:
    case KIND_OPEN_INLINE:
    case KIND_OCTET_STRING_INLINE:
    case KIND_CHAR_INLINE: {
        uint64_t count =
            type->bound >= 0 ? static_cast<uint64_t>(type->bound) : asn_read_uint(value, type->lengthWidth);
        if (type->kind == KIND_BIT_STRING_INLINE) count = (count + 7) / 8;
        return type->dataOffset + count;
    }
    case KIND_SET_OF_ARRAY:
    case KIND_SEQUENCE_OF_ARRAY:
        return type->dataOffset + asn_read_uint(value, type->lengthWidth) * type->count;
    case KIND_CHAR_STRING:
        return std::strlen(static_cast<const char *>(value)) + 1;
    case KIND_OID_ARCS_INLINE:
        return type->dataOffset + asn_read_uint(value, 2) * type->lengthWidth;
    default:
        return type->size;
    }
}

}  // namespace

extern "C" {

void asn_fill_defaults(AsnContext *ctx, const AsnTypeDesc *desc, void *record, bool presenceBytes) {
    const AsnSpecHeader *table = ctx->specTable;
    auto *bytes = static_cast<unsigned char *>(record);
    for (uint32_t i = 0; i < desc->count; ++i) {
        const AsnComponent &comp = table->components[desc->first + i];
        if ((comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) != (COMP_OPTIONAL | COMP_DEFAULT)) continue;
        const AsnTypeDesc *type = &table->types[comp.type];
        unsigned char *field = bytes + comp.offset;
        bool present;
        if (comp.presenceBit >= 0) {
            present = bit_set(bytes, desc->lengthWidth, comp.presenceBit, presenceBytes);
        } else {
            void *p;
            std::memcpy(&p, field, sizeof p);
            present = p != nullptr;
        }
        if (present) continue;
        uint32_t entry = comp.nameIndex + ((comp.compFlags & COMP_NAMED) ? 1 : 0);
        const void *value = table->values[entry].pointer;
        if (type->descFlags & DESC_POINTER) {
            std::memcpy(field, &value, sizeof value);
            continue;
        }
        switch (type->kind) {
        case KIND_SET_OF:
        case KIND_SEQUENCE_OF:
        case KIND_OID_ARCS_LIST:
        case KIND_SET_OF_DLIST:
        case KIND_SEQUENCE_OF_DLIST:
            std::memset(field, 0, type->size);
            break;
        default:
            std::memcpy(field, value, default_bytes(type, value));
            break;
        }
    }
}

}  // extern "C"
