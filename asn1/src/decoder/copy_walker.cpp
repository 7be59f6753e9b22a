// The deep copy of a value: a new record tree in which every pointer is new
// and every octet equal, released later by the free walker like a decoded one.
#include <cstring>

#include "asn_errors.h"
#include "asn_memory.h"
#include "entries.h"

namespace {

void *read_pointer(const unsigned char *field) {
    void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

void write_pointer(unsigned char *field, const void *p) {
    std::memcpy(field, &p, sizeof p);
}

class Copier {
public:
    explicit Copier(AsnContext *ctx) : ctx_(ctx), table_(*ctx->specTable) {}

    void *alloc(uint64_t size) {
        if (size == 0 || size > 0xFFFFFFFFu) asn_raise_via(ctx_, MSG_ALLOCATION_TOO_LARGE, &size);
        return ctx_->memOps->allocResult(ctx_, static_cast<uint32_t>(size));
    }

    const AsnTypeDesc *type(unsigned index) {
        if (index >= table_.typeCount) asn_raise_via(ctx_, MSG_INTERNAL, nullptr);
        return &table_.types[index];
    }

    // A copy of a block of n octets, or NULL for none.
    void *duplicate(const void *source, uint64_t n) {
        if (!source || n == 0) return nullptr;
        void *block = alloc(n);
        std::memcpy(block, source, static_cast<size_t>(n));
        return block;
    }

    // Copies the field (its own octets and everything it points to).
    void copy(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        if (++depth_ > kMaxDepth) asn_raise_via(ctx_, MSG_DEPTH_LIMIT, nullptr);
        if (desc->kind == KIND_CHAR_STRING && (desc->descFlags & DESC_POINTER)) {
            const char *text = static_cast<const char *>(read_pointer(source));
            write_pointer(target, text ? duplicate(text, std::strlen(text) + 1) : nullptr);
        } else if (desc->descFlags & DESC_POINTER) {
            const unsigned char *pointed = static_cast<const unsigned char *>(read_pointer(source));
            unsigned char *record = nullptr;
            if (pointed) {
                record = static_cast<unsigned char *>(alloc(desc->size));
                copy_record(desc, pointed, record);
            }
            write_pointer(target, record);
        } else {
            copy_record(desc, source, target);
        }
        --depth_;
    }

private:
    static constexpr uint32_t kMaxDepth = 1024;

    uint64_t data_octets(const AsnTypeDesc *desc, uint64_t count) {
        switch (desc->kind) {
        case KIND_BIT_STRING:
            return (count + 7) / 8;
        case KIND_BMP_STRING:
            return count * 2;
        case KIND_UNIVERSAL_STRING:
            return count * 4;
        case KIND_OID_ARCS_POINTER:
            return count * desc->count;
        default:
            return count;
        }
    }

    void copy_record(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        std::memcpy(target, source, desc->size);
        switch (desc->kind) {
        case KIND_BIT_STRING:
        case KIND_ANY:
        case KIND_OCTET_STRING:
        case KIND_CHAR_STRING_COUNTED:
        case KIND_BMP_STRING:
        case KIND_UNIVERSAL_STRING:
        case KIND_HUGE_INTEGER:
        case KIND_OID_ARCS_POINTER:
        case KIND_OBJECT_IDENTIFIER:
        case KIND_RELATIVE_OID: {
            if ((desc->kind == KIND_OBJECT_IDENTIFIER || desc->kind == KIND_RELATIVE_OID) && desc->bound != -1) break;
            uint64_t count = asn_read_uint(source, desc->lengthWidth);
            const void *data = read_pointer(source + desc->dataOffset);
            write_pointer(target + desc->dataOffset, duplicate(data, data_octets(desc, count)));
            break;
        }
        case KIND_OPEN_TYPE:
        case KIND_OPEN_CONTAINED:
        case KIND_OPEN_CONTAINED_ALT: {
            AsnOpenType open;
            std::memcpy(&open, source, sizeof open);
            open.encoding = static_cast<unsigned char *>(duplicate(open.encoding, open.length));
            if (open.decoded) {
                const AsnTypeDesc *inner = asn_pdu_descriptor(ctx_, open.pdu);
                if (!inner) asn_raise_via(ctx_, MSG_OPEN_COPY_FAILED, nullptr);
                uint32_t size = (inner->descFlags & DESC_POINTER) ? sizeof(void *) : inner->size;
                auto *value = static_cast<unsigned char *>(alloc(size));
                copy(inner, static_cast<const unsigned char *>(open.decoded), value);
                open.decoded = value;
            }
            std::memcpy(target, &open, sizeof open);
            break;
        }
        case KIND_SET:
        case KIND_SEQUENCE:
        case KIND_SET_VARIANT:
        case KIND_SEQUENCE_VARIANT:
            copy_components(desc, source, target);
            break;
        case KIND_CHOICE: {
            uint64_t selector = asn_read_uint(source, desc->lengthWidth);
            if (selector >= 1 && selector <= desc->count) {
                const AsnComponent &alt = table_.components[desc->first + selector - 1];
                copy(type(alt.type), source + desc->dataOffset, target + desc->dataOffset);
            }
            break;
        }
        case KIND_SET_OF:
        case KIND_SEQUENCE_OF:
            copy_list(desc, source, target);
            break;
        default:
            break;
        }
    }

    void copy_components(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        for (uint32_t i = 0; i < desc->count; ++i) {
            const AsnComponent &comp = table_.components[desc->first + i];
            if ((comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT) continue;
            const AsnTypeDesc *ct = type(comp.type);
            if (comp.compFlags & (COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP)) {
                bool present = comp.presenceBit >= 0 ? asn_presence_bit(source, static_cast<unsigned>(comp.presenceBit),
                                                                        desc->lengthWidth)
                                                     : read_pointer(source + comp.offset) != nullptr;
                if (!present) continue;
            }
            copy(ct, source + comp.offset, target + comp.offset);
        }
    }

    void copy_list(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        const AsnTypeDesc *element = type(desc->first);
        unsigned char *link = target;
        write_pointer(link, nullptr);
        uint32_t nodeSize = desc->dataOffset + desc->count;
        for (auto *node = static_cast<const unsigned char *>(read_pointer(source)); node;
             node = static_cast<const unsigned char *>(read_pointer(node))) {
            auto *copyNode = static_cast<unsigned char *>(alloc(nodeSize));
            write_pointer(link, copyNode);
            copy(element, node + desc->dataOffset, copyNode + desc->dataOffset);
            link = copyNode;
        }
    }

    AsnContext *ctx_;
    const AsnSpecHeader &table_;
    uint32_t depth_ = 0;
};

}  // namespace

extern "C" int asn_copy_pdu(AsnContext *ctx, int pdu, const void *value, void **copyOut) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    if (!ctx->specTable) return ASN_RC_NO_TABLE;
    const AsnTypeDesc *desc = asn_pdu_descriptor(ctx, pdu);
    if (!desc) return ASN_RC_BAD_PDU;
    if (!value || !copyOut) return ASN_RC_BAD_ARGUMENT;
    uint32_t savedDirection = ctx->direction;
    AsnRaiseFn savedRaise = ctx->raiseHook;
    ctx->direction = 4;
    if (!(ctx->modeBits & MODE_KEEP_RAISE_HOOK)) ctx->raiseHook = asn_raise_quick;
    const AsnMemoryOps *ops = ctx->memOps;
    bool areaOpen = false;
    int result = 0;
    try {
        ops->resultBegin(ctx, nullptr, 0, 0);
        areaOpen = true;
        Copier copier(ctx);
        uint32_t size = (desc->descFlags & DESC_POINTER) ? sizeof(void *) : desc->size;
        auto *record = static_cast<unsigned char *>(copier.alloc(size ? size : 1));
        copier.copy(desc, static_cast<const unsigned char *>(value), record);
        ops->resultEnd(ctx, nullptr);
        areaOpen = false;
        *copyOut = record;
    } catch (const AsnLeave &leave) {
        result = leave.quick ? asn_message(leave.code)->returnCode : leave.code;
        if (areaOpen) ops->resultDiscard(ctx);
    }
    ctx->direction = savedDirection;
    ctx->raiseHook = savedRaise;
    return result;
}
