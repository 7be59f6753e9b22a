// The free walker.
#include <cstring>

#include "asn_errors.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "kind_forms.h"

namespace {

// What the walker releases inside a value, by kind.
enum class FreeClass : uint8_t {
    Nothing,
    DataPointer,
    Components,
    Alternative,
    InlineArray,
    List,
    PointerArray,
    PieceNodes,
    ArrayPointer,
    PieceTexts,
    OpenType,
    RealText,
    Containing,
    Unknown,
};

constexpr FreeClass kind_class(uint32_t kind) {
    switch (kind) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
    case 29:
    case 30:
    case 50:
    case 55:
    case 58:
    case 59:
    case 78:
        return FreeClass::Nothing;
    case 3:
    case 10:
    case 20:
    case 25:
    case 53:
    case 54:
    case 62:
    case 63:
    case 74:
        return FreeClass::DataPointer;
    case 11:
    case 12:
    case 49:
    case 56:
    case 57:
        return FreeClass::Components;
    case 13:
        return FreeClass::Alternative;
    case 14:
    case 17:
        return FreeClass::InlineArray;
    case 15:
    case 18:
    case 47:
    case 48:
    case 76:
    case 77:
        return FreeClass::List;
    case 16:
    case 19:
        return FreeClass::PointerArray;
    case 27:
        return FreeClass::PieceNodes;
    case 28:
        return FreeClass::ArrayPointer;
    case 51:
    case 64:
    case 65:
        return FreeClass::OpenType;
    case 60:
        return FreeClass::RealText;
    case 75:
        return FreeClass::Containing;
    default:
        // The piece-list strings, grouped as the decoder builds them.
        switch (kinds::piece_form(kind)) {
        case kinds::PieceForm::Counted:
            return FreeClass::PieceTexts;
        case kinds::PieceForm::Inline:
        case kinds::PieceForm::Text:
            return FreeClass::PieceNodes;
        case kinds::PieceForm::None:
            return FreeClass::Unknown;
        }
        return FreeClass::Unknown;
    }
}

void *read_pointer(const unsigned char *field) {
    void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

void release(AsnContext *ctx, void *block) {
    if (block && !asn_owned_by_caller(ctx, block)) ctx->releaseBlock(ctx, block);
}

const AsnTypeDesc *type_at(AsnContext *ctx, unsigned index) {
    const AsnSpecHeader *table = ctx->freeTable;
    return index < table->typeCount ? &table->types[index] : nullptr;
}

bool component_present(const AsnComponent &comp, const unsigned char *record, const uint8_t *presence,
                       const AsnTypeDesc *type) {
    if (!(comp.compFlags & (COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP))) return true;
    if (comp.presenceBit >= 0) return presence[comp.presenceBit / 8] >> (7 - comp.presenceBit % 8) & 1;
    return !(type->descFlags & DESC_POINTER) || read_pointer(record + comp.offset) != nullptr;
}

int free_components(AsnContext *ctx, const AsnTypeDesc *desc, unsigned char *record) {
    const AsnSpecHeader *table = ctx->freeTable;
    uint8_t presence[8] = {};
    if (desc->lengthWidth) {
        unsigned width = desc->lengthWidth < 8 ? desc->lengthWidth : 8;
        unsigned char copy[8] = {};
        std::memcpy(copy, record, width);
        uint32_t bytes = asn_presence_to_bytes(copy, width);
        if (width <= 4)
            for (unsigned i = 0; i < width; ++i) presence[i] = static_cast<uint8_t>(bytes >> (8 * (width - 1 - i)));
        else
            std::memcpy(presence, record, width);
    }
    for (uint32_t i = 0; i < desc->count; ++i) {
        const AsnComponent &comp = table->components[desc->first + i];
        const AsnTypeDesc *type = type_at(ctx, comp.type);
        if (!type) return ASN_RC_INTERNAL;
        if (desc->kind == KIND_CLASS && type->kind == KIND_CLASS) continue;
        if ((comp.compFlags & (COMP_DEFAULT | COMP_OPTIONAL)) == COMP_DEFAULT) continue;
        if (!component_present(comp, record, presence, type)) continue;
        if (int rc = asn_free_value(ctx, type, record, static_cast<int>(comp.offset))) return rc;
    }
    return ASN_RC_OK;
}

int free_list(AsnContext *ctx, const AsnTypeDesc *desc, unsigned char *field) {
    const AsnTypeDesc *element = type_at(ctx, desc->first);
    if (!element) return ASN_RC_INTERNAL;
    unsigned char *node = static_cast<unsigned char *>(read_pointer(field));
    if (asn_owned_by_caller(ctx, node)) return ASN_RC_OK;
    while (node) {
        if (int rc = asn_free_value(ctx, element, node, desc->dataOffset)) return rc;
        unsigned char *next = static_cast<unsigned char *>(read_pointer(node));
        release(ctx, node);
        node = next;
    }
    return ASN_RC_OK;
}

int free_open_type(AsnContext *ctx, const AsnTypeDesc *desc, unsigned char *field) {
    AsnOpenType open;
    std::memcpy(&open, field, sizeof open);
    // Every kept encoding is a block of the value (one in the external store
    // is walked with releases off), so kind 65's goes like the others'.
    if (open.length != 0) release(ctx, open.encoding);
    if (open.decoded && !asn_owned_by_caller(ctx, open.decoded)) {
        uint32_t savedFlags = ctx->decodeFlags;
        uint8_t savedMode = ctx->typeIndexMode;
        ctx->decodeFlags &= ~FLAG_CALLER_BUFFER_VALUES;
        ctx->typeIndexMode &= ~0x02;
        int rc = mem_free_pdu(ctx, open.pdu, open.decoded, ctx->freeTable);
        ctx->decodeFlags = savedFlags;
        ctx->typeIndexMode = savedMode;
        if (rc) return ASN_RC_INTERNAL;
    }
    return ASN_RC_OK;
}

// Contents kept in the memory manager's store are not the value's blocks:
// while they are walked nothing inside is released.
class StoreWalk {
public:
    StoreWalk(AsnContext *ctx, const AsnTypeDesc *desc) : ctx_(ctx), saved_(ctx->decodeFlags) {
        if (!(desc->descFlags & DESC_EXTERNAL_STORE)) return;
        if ((ctx->state && (ctx->state->walkBits & 0x04)) || (ctx->decodeFlags & FLAG_COMPRESSED)) return;
        switch (ctx->rules) {
        case ASN_EXER:
        case ASN_PER_ALIGNED:
        case ASN_PER_UNALIGNED:
            return;
        case ASN_XER:
        case ASN_CXER:
            if (desc->kind != KIND_ANY && desc->kind != KIND_OPEN_TYPE) return;
            break;
        default:
            break;
        }
        ctx->decodeFlags |= FLAG_CALLER_BUFFER_VALUES | 0x200000;
        active_ = true;
    }
    ~StoreWalk() {
        if (active_) ctx_->decodeFlags = saved_;
    }
    StoreWalk(const StoreWalk &) = delete;
    StoreWalk &operator=(const StoreWalk &) = delete;

private:
    AsnContext *ctx_;
    uint32_t saved_;
    bool active_ = false;
};

// What the field of a value holds, released by its kind's class.
int free_inside(AsnContext *ctx, const AsnTypeDesc *desc, unsigned char *field) {
    int rc = ASN_RC_OK;
    StoreWalk store(ctx, desc);
    switch (kind_class(desc->kind)) {
    case FreeClass::Nothing:
        break;
    case FreeClass::DataPointer:
        if ((desc->kind != KIND_OBJECT_IDENTIFIER && desc->kind != KIND_RELATIVE_OID) || desc->bound == -1)
            release(ctx, read_pointer(field + desc->dataOffset));
        break;
    case FreeClass::ArrayPointer:
        release(ctx, read_pointer(field + desc->dataOffset));
        break;
    case FreeClass::Components:
        rc = free_components(ctx, desc, field);
        break;
    case FreeClass::Alternative: {
        uint64_t selector = asn_read_uint(field, desc->lengthWidth);
        if (selector >= 1 && selector <= desc->count) {
            const AsnComponent &comp = ctx->freeTable->components[desc->first + selector - 1];
            const AsnTypeDesc *type = type_at(ctx, comp.type);
            if (!type) return ASN_RC_INTERNAL;
            if ((comp.compFlags & (COMP_DEFAULT | COMP_OPTIONAL)) != COMP_DEFAULT)
                rc = asn_free_value(ctx, type, field, desc->dataOffset);
        }
        break;
    }
    case FreeClass::InlineArray: {
        const AsnTypeDesc *element = type_at(ctx, desc->first);
        if (!element) return ASN_RC_INTERNAL;
        uint64_t count = asn_read_uint(field, desc->lengthWidth);
        for (uint64_t i = 0; i < count && rc == 0; ++i)
            rc = asn_free_value(ctx, element, field, static_cast<int>(desc->dataOffset + i * desc->count));
        break;
    }
    case FreeClass::List:
        rc = free_list(ctx, desc, field);
        break;
    case FreeClass::PointerArray: {
        unsigned char *array = static_cast<unsigned char *>(read_pointer(field + desc->dataOffset));
        if (asn_owned_by_caller(ctx, array)) break;
        const AsnTypeDesc *element = type_at(ctx, desc->first);
        if (!element) return ASN_RC_INTERNAL;
        uint64_t count = asn_read_uint(field, desc->lengthWidth);
        for (uint64_t i = 0; i < count && rc == 0; ++i)
            rc = asn_free_value(ctx, element, array, static_cast<int>(i * desc->count));
        if (rc == 0) release(ctx, array);
        break;
    }
    case FreeClass::PieceNodes:
    case FreeClass::PieceTexts: {
        unsigned char *node = static_cast<unsigned char *>(read_pointer(field));
        if (asn_owned_by_caller(ctx, node)) break;
        while (node) {
            unsigned char *next = static_cast<unsigned char *>(read_pointer(node));
            if (kind_class(desc->kind) == FreeClass::PieceTexts) release(ctx, read_pointer(node + desc->dataOffset));
            release(ctx, node);
            node = next;
        }
        break;
    }
    case FreeClass::OpenType:
        rc = free_open_type(ctx, desc, field);
        break;
    case FreeClass::RealText:
        if (asn_read_uint(field, desc->lengthWidth) == 1) release(ctx, read_pointer(field + desc->dataOffset));
        break;
    case FreeClass::Containing: {
        const AsnComponent *comps = ctx->freeTable->components + desc->first;
        const AsnTypeDesc *encoding = type_at(ctx, comps[0].type);
        if (!encoding) return ASN_RC_INTERNAL;
        rc = asn_free_value(ctx, encoding, field, static_cast<int>(comps[0].offset));
        if (rc == 0 && desc->count >= 2) {
            const AsnTypeDesc *contained = type_at(ctx, comps[1].type);
            void *inner = read_pointer(field + comps[1].offset);
            if (contained && inner) {
                int savedRules = ctx->rules;
                uint8_t savedBits = ctx->state ? ctx->state->walkBits : 0;
                if (ctx->state) ctx->state->walkBits |= 0x04;
                if (desc->bound != -1) ctx->rules = desc->bound;
                rc = asn_free_value(ctx, contained, inner, 0);
                if (rc == 0) release(ctx, inner);
                ctx->rules = savedRules;
                if (ctx->state) ctx->state->walkBits = savedBits;
            }
        }
        break;
    }
    case FreeClass::Unknown:
        return ASN_RC_INTERNAL;
    }
    return rc;
}

}  // namespace

extern "C" {

bool asn_owned_by_caller(AsnContext *ctx, const void *pointer) {
    if (!pointer || !(ctx->ownedOptions & 0x10000)) return false;
    for (const AsnOwnedItem *item = ctx->ownedItems; item; item = item->next)
        if (item->kind == 2 && item->pointer == pointer) return true;
    return false;
}

uint32_t asn_presence_to_bytes(void *field, unsigned width) {
    if (width == 0 || width > 4) return 0;
    uint32_t value = static_cast<uint32_t>(asn_read_uint(field, width));
    auto *bytes = static_cast<unsigned char *>(field);
    for (unsigned i = 0; i < width; ++i) bytes[i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
    return value;
}

int asn_free_value(AsnContext *ctx, const AsnTypeDesc *desc, void *value, int offset) {
    unsigned char *field = static_cast<unsigned char *>(value) + (offset < 0 ? 0 : offset);
    void *pointed = nullptr;
    if (desc->descFlags & DESC_POINTER) {
        pointed = read_pointer(field);
        if (!pointed || asn_owned_by_caller(ctx, pointed)) return ASN_RC_OK;
        ctx->memOps->blockRelease(ctx, field, 0);
        field = static_cast<unsigned char *>(pointed);
    }
    int rc = free_inside(ctx, desc, field);
    if (pointed && rc == 0) release(ctx, pointed);
    return rc;
}

int mem_free_pdu(AsnContext *ctx, int pdu, void *value, const AsnSpecHeader *table) {
    if (!ctx) {
        AsnContext temporary;
        std::memset(static_cast<void *>(&temporary), 0, sizeof temporary);
        temporary.memOps = &asn_memory_ops;
        mem_setup(&temporary);
        int rc = mem_free_pdu(&temporary, pdu, value, table);
        temporary.memOps->slot40(&temporary);
        return rc;
    }
    ctx->releaseBlock = ctx->memOps->freeValueBlock;
    ctx->freeTable = table;
    if (!table) return ASN_RC_BAD_PDU_INDEX;
    const AsnTypeDesc *desc = nullptr;
    if (ctx->typeIndexMode & 0x02) {
        if (pdu >= 0 && pdu < table->typeCount) desc = &table->types[pdu];
    } else if (pdu >= 1) {
        if (ctx->numberingFlags & NUMBERING_DIRECT) {
            if (pdu < table->typeCount) desc = &table->types[pdu];
        } else if (pdu <= table->pduCount && table->pduMap[pdu - 1] != ASN_NO_PDU &&
                   table->pduMap[pdu - 1] < table->typeCount) {
            desc = &table->types[table->pduMap[pdu - 1]];
        }
    }
    if (!desc) return ASN_RC_BAD_PDU_INDEX;
    if (!value) return ASN_RC_OK;
    int rc = asn_free_value(ctx, desc, value, (ctx->decodeFlags & 1) ? -1 : 0);
    if (rc == 0) release(ctx, value);
    return rc;
}

int asn_free_pdu(AsnContext *ctx, int pdu, void *value) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    return ctx->memOps->freePdu(ctx, pdu, value, ctx->specTable);
}

}  // extern "C"
