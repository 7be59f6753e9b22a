// The copy entry and the copy walker: a deep copy of a value in which every
// pointer is new and every octet equal, released later by the free walker
// like a decoded one. Open types copy their decoded value by a nested copy.
#include <cstring>

#include "asn_errors.h"
#include "asn_memory.h"
#include "entries.h"
#include "kind_forms.h"

namespace {

void *read_pointer(const unsigned char *field) {
    void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

void write_pointer(unsigned char *field, const void *p) {
    std::memcpy(field, &p, sizeof p);
}

constexpr uint32_t kLinks = sizeof(void *);

class Copier {
public:
    explicit Copier(AsnContext *ctx) : ctx_(ctx), table_(*ctx->specTable) {}

    void *alloc(uint64_t size) {
        if (size == 0) size = 1;
        if (size > 0x7FFFFFFFu) asn_raise_via(ctx_, MSG_ALLOCATION_TOO_LARGE, &size);
        return ctx_->memOps->allocResult(ctx_, static_cast<uint32_t>(size));
    }

    // Copies the field: its own octets and everything it points to.
    void copy(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        if (++depth_ > kMaxDepth) {
            uint64_t depth = depth_;
            asn_raise_via(ctx_, MSG_DEPTH_LIMIT, &depth);
        }
        if (desc->descFlags & DESC_POINTER) {
            const unsigned char *pointed = static_cast<const unsigned char *>(read_pointer(source));
            unsigned char *record = nullptr;
            if (pointed) {
                uint64_t bytes = record_bytes(desc, pointed);
                record = static_cast<unsigned char *>(alloc(bytes));
                std::memcpy(record, pointed, static_cast<size_t>(bytes));
                copy_inside(desc, pointed, record);
            }
            write_pointer(target, record);
        } else {
            std::memcpy(target, source, desc->size);
            copy_inside(desc, source, target);
        }
        --depth_;
    }

    // The outermost record: a pointer for a type held through one, else a
    // record as long as the source's (inline forms end with their contents).
    unsigned char *copy_top(const AsnTypeDesc *desc, const unsigned char *source) {
        if (desc->descFlags & DESC_POINTER) {
            auto *record = static_cast<unsigned char *>(alloc(sizeof(void *)));
            copy(desc, source, record);
            return record;
        }
        uint64_t bytes = record_bytes(desc, source);
        auto *record = static_cast<unsigned char *>(alloc(bytes));
        std::memcpy(record, source, static_cast<size_t>(bytes));
        copy_inside(desc, source, record);
        return record;
    }

private:
    static constexpr uint32_t kMaxDepth = 1024;

    const AsnTypeDesc *type(unsigned index) {
        if (index >= table_.typeCount) asn_raise_via(ctx_, MSG_INTERNAL, nullptr);
        return &table_.types[index];
    }

    // Octets of a record held through a pointer; inline forms end where their contents do.
    uint64_t record_bytes(const AsnTypeDesc *desc, const unsigned char *record) {
        uint64_t count = desc->lengthWidth ? asn_read_uint(record, desc->lengthWidth) : 0;
        switch (desc->kind) {
        case KIND_CHAR_STRING:
        case KIND_REAL_TEXT:
        case KIND_TIME_TEXT:
            return std::strlen(reinterpret_cast<const char *>(record)) + 1;
        case KIND_BIT_STRING_INLINE:
            return desc->dataOffset + (count + 7) / 8;
        case KIND_OCTET_STRING_INLINE:
        case KIND_CHAR_INLINE:
            return desc->dataOffset + count;
        case KIND_SET_OF_ARRAY:
        case KIND_SEQUENCE_OF_ARRAY:
            return desc->dataOffset + count * desc->count;
        case KIND_OID_ARCS_INLINE:
            return desc->dataOffset + asn_read_uint(record, 2) * (desc->count ? desc->count : desc->lengthWidth);
        default:
            if (kinds::inline_oid(desc)) return desc->dataOffset + asn_read_uint(record, 2);
            return desc->size;
        }
    }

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

    // A copy of n octets, or NULL for none.
    void *duplicate(const void *source, uint64_t n) {
        if (!source || n == 0) return nullptr;
        void *block = alloc(n);
        std::memcpy(block, source, static_cast<size_t>(n));
        return block;
    }

    // Contents in the memory manager's store are shared, not duplicated,
    // unless values are plain in this walk.
    bool shared_store(const AsnTypeDesc *desc) {
        if (!(desc->descFlags & DESC_EXTERNAL_STORE)) return false;
        if (ctx_->state && (ctx_->state->walkBits & 0x04)) return false;
        switch (ctx_->rules) {
        case ASN_PER_ALIGNED:
        case ASN_PER_UNALIGNED:
        case ASN_XER:
        case ASN_CXER:
        case ASN_EXER:
            return false;
        default:
            return true;
        }
    }

    void copy_inside(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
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
            if (kinds::inline_oid(desc)) break;
            uint64_t count = asn_read_uint(source, desc->kind == KIND_OID_ARCS_POINTER ? 2 : desc->lengthWidth);
            const void *data = read_pointer(source + desc->dataOffset);
            const void *copied = shared_store(desc) ? ctx_->memOps->slot20(ctx_, const_cast<void *>(data), nullptr)
                                                    : duplicate(data, data_octets(desc, count));
            write_pointer(target + desc->dataOffset, copied);
            break;
        }
        case KIND_OPEN_TYPE:
        case KIND_OPEN_CONTAINED:
        case KIND_OPEN_CONTAINED_ALT:
            copy_open_type(source, target);
            break;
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
        case KIND_SET_OF_ARRAY:
        case KIND_SEQUENCE_OF_ARRAY: {
            const AsnTypeDesc *element = type(desc->first);
            uint64_t count = asn_read_uint(source, desc->lengthWidth);
            for (uint64_t i = 0; i < count; ++i)
                copy(element, source + desc->dataOffset + i * desc->count, target + desc->dataOffset + i * desc->count);
            break;
        }
        case KIND_SET_OF_POINTER:
        case KIND_SEQUENCE_OF_POINTER: {
            const AsnTypeDesc *element = type(desc->first);
            uint64_t count = asn_read_uint(source, desc->lengthWidth);
            const unsigned char *array = static_cast<const unsigned char *>(read_pointer(source + desc->dataOffset));
            unsigned char *copied = nullptr;
            if (array && count) {
                copied = static_cast<unsigned char *>(alloc(count * desc->count));
                for (uint64_t i = 0; i < count; ++i) copy(element, array + i * desc->count, copied + i * desc->count);
            }
            write_pointer(target + desc->dataOffset, copied);
            break;
        }
        case KIND_SET_OF:
        case KIND_SEQUENCE_OF:
        case KIND_SET_OF_DLIST:
        case KIND_SEQUENCE_OF_DLIST:
        case KIND_SET_OF_HEADED:
        case KIND_SEQUENCE_OF_HEADED:
            copy_list(desc, source, target);
            break;
        case KIND_OID_ARCS_LIST:
            copy_nodes(desc, source, target);
            break;
        case KIND_REAL_CHOICE:
            if (asn_read_uint(source, desc->lengthWidth) == 1) {
                const char *text = static_cast<const char *>(read_pointer(source + desc->dataOffset));
                write_pointer(target + desc->dataOffset, text ? duplicate(text, std::strlen(text) + 1) : nullptr);
            }
            break;
        case KIND_CONTAINING:
            copy_containing(desc, source, target);
            break;
        default:
            if (kinds::piece_form(desc->kind) != kinds::PieceForm::None) copy_nodes(desc, source, target);
            break;
        }
    }

    void copy_components(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        for (uint32_t i = 0; i < desc->count; ++i) {
            const AsnComponent &comp = table_.components[desc->first + i];
            if ((comp.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT) continue;
            if (comp.compFlags & (COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP)) {
                bool present = comp.presenceBit >= 0 ? asn_presence_bit(source, static_cast<unsigned>(comp.presenceBit),
                                                                        desc->lengthWidth)
                                                     : read_pointer(source + comp.offset) != nullptr;
                if (!present) continue;
            }
            copy(type(comp.type), source + comp.offset, target + comp.offset);
        }
    }

    void copy_list(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        const AsnTypeDesc *element = type(desc->first);
        bool back = kinds::doubly_linked(desc->kind);
        unsigned char *link = target;
        unsigned char *previous = nullptr;
        write_pointer(link, nullptr);
        uint32_t nodeSize = desc->dataOffset + desc->count;
        for (auto *node = static_cast<const unsigned char *>(read_pointer(source)); node;
             node = static_cast<const unsigned char *>(read_pointer(node))) {
            auto *copyNode = static_cast<unsigned char *>(alloc(nodeSize));
            write_pointer(link, copyNode);
            if (back) write_pointer(copyNode + kLinks, previous);
            copy(element, node + desc->dataOffset, copyNode + desc->dataOffset);
            link = copyNode;
            previous = copyNode;
        }
        if (desc->kind == KIND_SET_OF_HEADED || desc->kind == KIND_SEQUENCE_OF_HEADED)
            write_pointer(target + kLinks, previous);
    }

    // Arcs as nodes and strings held as pieces: node by node, with the data
    // of counted pieces.
    void copy_nodes(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        kinds::PieceForm piece = kinds::piece_form(desc->kind);
        bool back = kinds::doubly_linked(desc->kind);
        uint32_t links = back ? 2 * kLinks : kLinks;
        unsigned char *link = target;
        unsigned char *previous = nullptr;
        write_pointer(link, nullptr);
        for (auto *node = static_cast<const unsigned char *>(read_pointer(source)); node;
             node = static_cast<const unsigned char *>(read_pointer(node))) {
            uint64_t length = piece == kinds::PieceForm::Text ? 0 : asn_read_uint(node + links, desc->lengthWidth);
            uint64_t octets = kinds::piece_in_bits(desc->kind) ? (length + 7) / 8 : length;
            uint64_t bytes = desc->dataOffset;
            if (desc->kind == KIND_OID_ARCS_LIST)
                bytes += desc->count;
            else if (piece == kinds::PieceForm::Counted)
                bytes += sizeof(void *);
            else if (piece == kinds::PieceForm::Inline)
                bytes += octets;
            else
                bytes += std::strlen(reinterpret_cast<const char *>(node + desc->dataOffset)) + 1;
            auto *copyNode = static_cast<unsigned char *>(alloc(bytes));
            std::memcpy(copyNode, node, static_cast<size_t>(bytes));
            if (piece == kinds::PieceForm::Counted)
                write_pointer(copyNode + desc->dataOffset, duplicate(read_pointer(node + desc->dataOffset), octets));
            write_pointer(link, copyNode);
            write_pointer(copyNode, nullptr);
            if (back) write_pointer(copyNode + kLinks, previous);
            link = copyNode;
            previous = copyNode;
        }
    }

    void copy_open_type(const unsigned char *source, unsigned char *target) {
        AsnOpenType open;
        std::memcpy(&open, source, sizeof open);
        bool skipEncoding = ctx_->decodeFlags & FLAG_COPY_WITHOUT_ENCODINGS;
        bool skipDecoded = ctx_->decodeFlags & FLAG_COPY_WITHOUT_DECODED;
        AsnOpenType copied = open;
        copied.encoding = skipEncoding ? nullptr : static_cast<unsigned char *>(duplicate(open.encoding, open.length));
        if (skipEncoding) copied.length = 0;
        copied.decoded = nullptr;
        if (open.decoded && !skipDecoded) {
            if (open.pdu < 1) asn_raise_via(ctx_, MSG_OPEN_COPY_FAILED, nullptr);
            uint8_t saved = ctx_->state->nestedCopy;
            ctx_->state->nestedCopy = 1;
            void *value = nullptr;
            int rc = asn_copy_pdu(ctx_, -open.pdu, open.decoded, &value);
            ctx_->state->nestedCopy = saved;
            if (rc != 0) asn_raise_via(ctx_, MSG_OPEN_COPY_FAILED, nullptr);
            copied.decoded = value;
        }
        std::memcpy(target, &copied, sizeof copied);
        if (ctx_->state && ctx_->state->openTypeCopyHook && ctx_->state->openTypeCopyHook(ctx_, source, target) != 0)
            asn_raise_via(ctx_, MSG_OPEN_HOOK_REFUSED, nullptr);
    }

    void copy_containing(const AsnTypeDesc *desc, const unsigned char *source, unsigned char *target) {
        const AsnComponent *comps = table_.components + desc->first;
        copy(type(comps[0].type), source + comps[0].offset, target + comps[0].offset);
        if (desc->count < 2) return;
        write_pointer(target + comps[1].offset, nullptr);
        const unsigned char *inner = static_cast<const unsigned char *>(read_pointer(source + comps[1].offset));
        if (!inner || (ctx_->decodeFlags & FLAG_COPY_WITHOUT_DECODED)) return;
        const AsnTypeDesc *contained = type(comps[1].type);
        int savedRules = ctx_->rules;
        if (desc->bound != -1) ctx_->rules = desc->bound;
        auto *value = static_cast<unsigned char *>(
            alloc((contained->descFlags & DESC_POINTER) ? sizeof(void *) : contained->size));
        copy(contained, inner, value);
        ctx_->rules = savedRules;
        write_pointer(target + comps[1].offset, value);
    }

    AsnContext *ctx_;
    const AsnSpecHeader &table_;
    uint32_t depth_ = 0;
};

int leave_code(const AsnLeave &leave) {
    return leave.quick ? asn_message(leave.code)->returnCode : leave.code;
}

// The top record of a copy: a pointer for a type held through one.
void *copy_top(AsnContext *ctx, const AsnTypeDesc *desc, const void *value) {
    Copier copier(ctx);
    return copier.copy_top(desc, static_cast<const unsigned char *>(value));
}

}  // namespace

extern "C" int asn_copy_pdu(AsnContext *ctx, int pdu, const void *value, void **copyOut) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    if (!ctx->specTable) return ASN_RC_NO_TABLE;
    bool nested = pdu < 0;
    if (nested && !(ctx->state && ctx->state->nestedCopy)) return ASN_RC_BAD_PDU;
    const AsnTypeDesc *desc = asn_pdu_descriptor(ctx, nested ? -pdu : pdu);
    if (!desc) return ASN_RC_BAD_PDU;
    if (nested) {
        // Inside the running copy: same area, same exit; a failure comes back as a code.
        try {
            *copyOut = copy_top(ctx, desc, value);
        } catch (const AsnLeave &leave) { return leave_code(leave); }
        return ASN_RC_OK;
    }
    if (!value || !copyOut) return ASN_RC_BAD_ARGUMENT;
    uint32_t savedDirection = ctx->direction;
    int savedRules = ctx->rules;
    AsnRaiseFn savedRaise = ctx->raiseHook;
    ctx->direction = 4;
    bool callerMemory = *copyOut && ctx->resultBufferSize;
    if (!(ctx->modeBits & MODE_KEEP_RAISE_HOOK)) ctx->raiseHook = asn_raise_quick;
    const AsnMemoryOps *ops = ctx->memOps;
    bool sessionOpen = false, areaOpen = false;
    int result = 0;
    try {
        ops->sessionBegin(ctx);
        sessionOpen = true;
        ops->resultBegin(ctx, callerMemory ? *copyOut : nullptr, callerMemory ? ctx->resultBufferSize : 0, 0);
        areaOpen = true;
        void *record = copy_top(ctx, desc, value);
        ops->resultEnd(ctx, nullptr);
        areaOpen = false;
        *copyOut = record;
    } catch (const AsnLeave &leave) {
        result = leave_code(leave);
        if (areaOpen) {
            if (callerMemory)
                ops->resultEnd(ctx, nullptr);
            else
                ops->resultDiscard(ctx);
        }
    }
    if (sessionOpen) ops->sessionEnd(ctx);
    ctx->direction = savedDirection;
    ctx->rules = savedRules;
    ctx->raiseHook = savedRaise;
    return result;
}
