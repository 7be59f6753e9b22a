// The check walk: a whole value along its type descriptors, every type's
// constraint list, and the checks that belong to a type itself (built-in
// alphabets, enumerations, object identifier contents).
#include "asn_memory.h"
#include "checker.h"

namespace ck {

namespace {

// A DEFAULT component that is not also OPTIONAL is skipped. Flags DEFAULT alone give true, and
// DEFAULT|OPTIONAL give false.
bool passed_over(const AsnComponent &c) {
    return (c.compFlags & (COMP_OPTIONAL | COMP_DEFAULT)) == COMP_DEFAULT;
}

// Only optional and extension components need a presence test, and all others are taken as
// present.
bool may_be_absent(const AsnComponent &c) {
    return c.compFlags & (COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP);
}

// A value held by pointer takes a pointer's room in its parent, not the size of the type.
uint32_t value_size(const AsnTypeDesc *desc) {
    return held_by_pointer(desc) ? sizeof(void *) : desc->size;
}

// With no state there is no contained walk in progress.
bool inside_contained(const AsnContext *ctx) {
    return ctx->state && (ctx->state->walkBits & WALK_INSIDE_CONTAINED);
}

// Types whose values carry no checks at all.
bool carries_no_checks(const AsnTypeDesc *desc) {
    // Character kinds are exempt only for the listed tags. Outside character kinds, kinds 31
    // through 44 and KIND_REAL_CHOICE are exempt.
    uint32_t kind = desc->kind;
    if (kind >= KIND_CHAR_FIXED && kind <= KIND_CHAR_STRING_COUNTED) {
        switch (desc->lookupIndex) {
        case 7:   // ObjectDescriptor
        case 20:  // TeletexString
        case 21:  // VideotexString
        case 23:  // UTCTime
        case 24:  // GeneralizedTime
        case 25:  // GraphicString
        case 27:  // GeneralString
            return true;
        default:
            return false;
        }
    }
    return (kind >= 31 && kind <= 44) || kind == KIND_REAL_CHOICE;
}

const char *name_of(const AsnContext *ctx, const AsnComponent &comp) {
    // Only named components have a valid nameIndex into the value table.
    if (!(comp.compFlags & COMP_NAMED)) return nullptr;
    return static_cast<const char *>(ctx->specTable->values[comp.nameIndex].pointer);
}

const char *type_name(const AsnTypeDesc *desc) {
    return (desc->descFlags & DESC_UNNAMED) ? nullptr : desc->nameRef;
}

// Walks one child value at `offset` in `base`. Mode 1 marks array and list elements, with a
// 1-based `element` number. Mode 0 marks components and alternatives. `base_index` becomes ckBase
// for the child.
void walk_at(AsnContext *ctx, const AsnTypeDesc *type, PathFrame *parent, void *base, uint32_t offset,
             uint32_t base_index, uint8_t mode, const char *name, int32_t element) {
    PathFrame f = child_frame(parent, base, offset, value_size(type));
    f.componentName = name;
    f.typeName = type_name(type);
    f.elementNumber = element;
    f.kind = mode == 1 ? 1 : 0;
    // The saved state is taken before ckBase and ckMode are changed for this child.
    SavedCheckState saved(ctx);
    ctx->ckBase = base_index;
    ctx->ckMode = mode;
    walk_value(ctx, type, &f);
}

void walk_record(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, unsigned char *record) {
    const AsnComponent *comps = ctx->specTable->components;
    for (uint32_t i = desc->first; i < desc->first + desc->count; ++i) {
        const AsnComponent &comp = comps[i];
        if (passed_over(comp)) continue;
        bool present = !may_be_absent(comp) || asn_component_present(desc, &comp, record);
        // Table-referenced components are registered before the presence skip, so an absent one is
        // still recorded. That record is its default value when it has one, and null otherwise.
        if ((comp.compFlags & COMP_TABLE_REFERENCED) && ctx->relationLevel) {
            const void *registered = present                           ? record + comp.offset
                                     : (comp.compFlags & COMP_DEFAULT) ? asn_default_value(ctx, &comp)
                                                                       : nullptr;
            register_value(ctx, static_cast<uint16_t>(i), registered);
        }
        if (!present) continue;
        walk_at(ctx, type_at(ctx, comp.type), f, record, comp.offset, i, 0, name_of(ctx, comp), 0);
    }
}

void walk_choice(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, unsigned char *record) {
    // The selector is 1-based, so 0 or anything past count walks nothing. With first = 10 and
    // selector 2, the alternative is component 11. All alternatives sit at the same dataOffset.
    uint64_t selector = asn_read_uint(record, desc->lengthWidth);
    if (selector < 1 || selector > desc->count) return;
    uint32_t index = desc->first + static_cast<uint32_t>(selector) - 1;
    const AsnComponent &alt = ctx->specTable->components[index];
    if (passed_over(alt)) return;
    walk_at(ctx, type_at(ctx, alt.type), f, record, desc->dataOffset, index, 0, name_of(ctx, alt), 0);
}

// A value with a contained encoding: the contained value (the second
// component points at it) first, then the encoded form.
void walk_containing(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, unsigned char *record) {
    const AsnComponent *comps = ctx->specTable->components + desc->first;
    if (desc->count >= 2) {
        const AsnTypeDesc *contained = type_at(ctx, comps[1].type);
        void *value = const_cast<void *>(read_pointer(record + comps[1].offset));
        if (value) {
            // WALK_INSIDE_CONTAINED is set only while the contained value is walked. The Restore
            // destructor puts the previous bits back when the block ends, before the encoded form
            // in component 0 is walked.
            uint8_t bits = ctx->state->walkBits;
            ctx->state->walkBits |= WALK_INSIDE_CONTAINED;
            struct Restore {
                AsnContextState *state;
                uint8_t bits;
                ~Restore() { state->walkBits = bits; }
            } restore{ctx->state, bits};
            walk_at(ctx, contained, f, value, 0, desc->first + 1, 0, name_of(ctx, comps[1]), 0);
        }
    }
    if (desc->count >= 1)
        walk_at(ctx, type_at(ctx, comps[0].type), f, record, comps[0].offset, desc->first, 0, name_of(ctx, comps[0]),
                0);
}

// An inline array whose count lies outside its size constraint is not
// walked element by element (the size check reports it), nor one whose
// count passes its capacity.
bool walk_elements(const AsnContext *ctx, const AsnTypeDesc *desc, uint64_t count) {
    bool inlineArray = desc->kind == KIND_SET_OF_ARRAY || desc->kind == KIND_SEQUENCE_OF_ARRAY;
    if (!inlineArray) return true;
    // A negative bound means no capacity limit.
    if (desc->bound >= 0 && count > static_cast<uint64_t>(desc->bound)) return false;
    // An unconstrained or extensible array is always walked.
    if (!(desc->descFlags & DESC_CONSTRAINED) || (desc->descFlags & DESC_EXTENSIBLE)) return true;
    auto skip_notes = [ctx](uint32_t i) {
        while (entry_at(ctx, i).link == LINK_NOTE) ++i;
        return i;
    };
    // Notes are skipped, then one reference is followed, then a SIZE entry is replaced by its
    // inner entry. Only a range or single value is compared, and any other shape lets the walk go
    // ahead.
    const ConstraintEntry *e = &entry_at(ctx, skip_notes(desc->constraintIndex));
    if (e->op == CK_REF) e = &entry_at(ctx, skip_notes(e->arg.index));
    if (e->op == CK_SIZE) e = &entry_at(ctx, e->arg.index);
    if (e->op != CK_RANGE && e->op != CK_SINGLE_VALUE) return true;
    unsigned width = desc->lengthWidth ? desc->lengthWidth : 4;
    auto *bounds = static_cast<const unsigned char *>(e->arg.data);
    uint64_t lower = asn_read_uint(bounds, width);
    // The upper bound follows the lower in a slot rounded up to 1, 2, 4 or 8 bytes. For example
    // width 3 puts it at offset 4. A lengthWidth of 0 reads 4-byte bounds.
    uint64_t upper = e->op == CK_RANGE ? asn_read_uint(bounds + (width < 2   ? 1
                                                                 : width < 4 ? 2
                                                                 : width < 8 ? 4
                                                                             : 8),
                                                       width)
                                       : lower;
    return count >= lower && count <= upper;
}

void walk_array(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, unsigned char *value) {
    uint64_t count = asn_read_uint(value, desc->lengthWidth);
    unsigned char *data = value + desc->dataOffset;
    // Pointer kinds keep their elements in a separate block, and a null block is walked as empty.
    if (desc->kind == KIND_SET_OF_POINTER || desc->kind == KIND_SEQUENCE_OF_POINTER)
        data = static_cast<unsigned char *>(const_cast<void *>(read_pointer(data)));
    if (!data) count = 0;
    if (walk_elements(ctx, desc, count)) {
        const AsnTypeDesc *element = type_at(ctx, desc->first);
        // Elements are desc->count bytes apart and numbered from 1.
        for (uint64_t i = 0; i < count; ++i)
            walk_at(ctx, element, f, data, static_cast<uint32_t>(i * desc->count), desc->first, 1, nullptr,
                    static_cast<int32_t>(i + 1));
    }
    // The count is left in ckNumber after the walk.
    ctx->ckNumber = static_cast<int64_t>(count);
}

void walk_list(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, unsigned char *value) {
    const AsnTypeDesc *element = type_at(ctx, desc->first);
    int32_t number = 0;
    // Each node begins with the pointer to the next node, and its element value sits dataOffset
    // bytes in.
    for (const unsigned char *node = list_first(ctx, desc, value); node;
         node = static_cast<const unsigned char *>(read_pointer(node)))
        walk_at(ctx, element, f, const_cast<unsigned char *>(node), desc->dataOffset, desc->first, 1, nullptr,
                ++number);
    // ckNumber ends as the number of nodes walked.
    ctx->ckNumber = number;
}

// Contents of an OBJECT IDENTIFIER or RELATIVE-OID: not empty, within its
// capacity, the last subidentifier complete.
void check_identifier(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *value) {
    uint64_t length = asn_read_uint(value, desc->lengthWidth);
    // A bound of -1 marks contents held by pointer. Otherwise the contents are inline and the
    // bound is their capacity.
    const unsigned char *data = desc->bound != -1
                                    ? value + desc->dataOffset
                                    : static_cast<const unsigned char *>(read_pointer(value + desc->dataOffset));
    // While ckNested is set, no problem is reported.
    bool quiet = ctx->ckNested;
    if (length == 0) {
        if (!(ctx->modeBits & MODE_EMPTY_OID_ALLOWED) && !quiet) raise_number(ctx, MSG_CK_OID_CONTENTS, 0);
        return;
    }
    if (desc->bound != -1 && length > static_cast<uint64_t>(desc->bound)) {
        if (!quiet) raise_number(ctx, MSG_CK_OID_TOO_LONG, static_cast<int64_t>(length));
        return;
    }
    // A last byte with its high bit set means the final subidentifier continues. For example 0x2A
    // 0x86 ends in 0x86 and is reported.
    if ((!data || (data[length - 1] & 0x80)) && !quiet) raise_number(ctx, MSG_CK_OID_CONTENTS, 0);
}

bool in_values(const int32_t *values, uint64_t count, int64_t value) {
    // A null list contains nothing.
    for (uint64_t i = 0; values && i < count; ++i)
        if (values[i] == value) return true;
    return false;
}

void check_enumeration(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *value) {
    // Values of an extensible enumeration are checked only in strict mode.
    if ((desc->descFlags & DESC_EXTENSIBLE) && !strict(ctx)) return;
    const AsnSpecHeader *table = ctx->specTable;
    bool isSigned = desc->kind == KIND_ENUMERATED_SIGNED;
    int64_t number = isSigned ? asn_read_native_int(value, desc->lengthWidth)
                              : static_cast<int64_t>(asn_read_uint(value, desc->lengthWidth));
    const AsnValueEntry *entries = table->values + desc->first;
    // entries[0] holds the root count and entries[1] the root values. The extension count and list
    // pair sits right after the root entries or at entries + 2, depending on the table layout
    // flag.
    uint64_t rootCount = entries[0].number;
    uint64_t extensionCount = 0;
    const int32_t *extension = nullptr;
    if (desc->descFlags & DESC_EXTENSION_CHECK) {
        const AsnValueEntry *pair =
            (table->tableFlags & TABLE_ENUM_EXTENSION_LAYOUT) ? entries + rootCount + 2 : entries + 2;
        extensionCount = pair[0].number;
        extension = static_cast<const int32_t *>(pair[1].pointer);
    }
    if (table->tableFlags & TABLE_ENUM_AS_INDEX) {
        // Values are indexes into the lists.
        if (number >= 0 && static_cast<uint64_t>(number) < rootCount + (extensionCount ? extensionCount - 1 : 0))
            return;
    } else {
        if (in_values(static_cast<const int32_t *>(entries[1].pointer), rootCount, number)) return;
        // The last entry of an extension list is not one of its values.
        if (extensionCount && in_values(extension, extensionCount - 1, number)) return;
    }
    // Any number not accepted above is reported as the offending value.
    raise_number(ctx, MSG_CK_ENUMERATION, number);
}

bool character_kind(uint32_t kind) {
    return (kind >= KIND_CHAR_FIXED && kind <= KIND_CHAR_STRING_COUNTED) || kind == KIND_BMP_STRING ||
           kind == KIND_UNIVERSAL_STRING;
}

void check_builtin_alphabet(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f) {
    // Only character kinds with a built-in alphabet and no opt-out flag are checked.
    if (!character_kind(desc->kind) || !has_builtin_alphabet(desc) || (desc->descFlags & DESC_NO_ALPHABET_CHECK))
        return;
    // An externally stored string is checked only during a contained walk.
    if ((desc->descFlags & DESC_EXTERNAL_STORE) && !inside_contained(ctx)) return;
    Characters chars;
    bool verdict;
    // A value that cannot be read is not checked here.
    if (!characters_of(ctx, desc, f, &chars, &verdict)) return;
    // ckNumber holds the offending character left by the failed test.
    if (!builtin_alphabet_holds(ctx, desc, chars)) raise(ctx, MSG_CK_ALPHABET, &ctx->ckNumber);
}

// The relation level the walk runs its deferred checks in, restored
// however the walk leaves.
class FreshRelations {
public:
    // The pending pointer is saved but not cleared. The relation level and inner id are cleared,
    // so the walk starts with no outer levels visible.
    explicit FreshRelations(AsnContext *ctx)
        : ctx_(ctx), level_(ctx->relationLevel), inner_(ctx->relationInnerId), pending_(ctx->ckPending) {
        ctx->relationLevel = nullptr;
        ctx->relationInnerId = 0;
    }
    ~FreshRelations() {
        // Levels opened inside and still open (after a raise) go.
        while (ctx_->relationLevel) {
            RelationLevel *level = ctx_->relationLevel;
            ctx_->relationLevel = level->parent;
            free_relation_level(ctx_, level);
        }
        ctx_->relationLevel = level_;
        ctx_->relationInnerId = inner_;
        ctx_->ckPending = pending_;
    }
    FreshRelations(const FreshRelations &) = delete;
    FreshRelations &operator=(const FreshRelations &) = delete;

private:
    AsnContext *ctx_;
    RelationLevel *level_;
    uint32_t inner_;
    void *pending_;
};

}  // namespace

void walk_value(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f) {
    // When asked to walk decoded values, an open value with a decoded form of a known type is
    // walked as that type instead of itself. A null field leaves `open` zeroed, so the code falls
    // through to the ordinary path.
    if ((desc->kind == KIND_OPEN_CONTAINED || desc->kind == KIND_OPEN_CONTAINED_ALT) &&
        (ctx->ckCallFlags & CK_FLAG_WALK_DECODED)) {
        const unsigned char *field = field_of(f);
        if (held_by_pointer(desc)) field = static_cast<const unsigned char *>(read_pointer(field));
        AsnOpenType open{};
        if (field) std::memcpy(&open, field, sizeof open);
        const AsnTypeDesc *known = asn_check_type(ctx, desc->first);
        if (open.decoded && known) {
            PathFrame inner = child_frame(f, open.decoded, 0, value_size(known));
            inner.typeName = type_name(known);
            walk_value(ctx, known, &inner);
            return;
        }
    }
    // The frame and relation scope below are set up only for types that carry checks.
    if (carries_no_checks(desc)) return;
    CurrentFrame current(ctx, f);
    RelationScope relation(ctx, desc);
    unsigned char *value = field_of(f);
    if (held_by_pointer(desc)) {
        value = static_cast<unsigned char *>(const_cast<void *>(read_pointer(value)));
        // A null held value is skipped in lenient mode and raised as an error otherwise.
        if (!value) {
            if (lenient(ctx)) return;
            raise_number(ctx, MSG_NULL_VALUE, 0);
        }
    }
    switch (desc->kind) {
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
        walk_record(ctx, desc, f, value);
        break;
    case KIND_CHOICE:
        walk_choice(ctx, desc, f, value);
        break;
    case KIND_CONTAINING:
        walk_containing(ctx, desc, f, value);
        break;
    case KIND_SET_OF_ARRAY:
    case KIND_SET_OF_POINTER:
    case KIND_SEQUENCE_OF_ARRAY:
    case KIND_SEQUENCE_OF_POINTER:
        walk_array(ctx, desc, f, value);
        break;
    case KIND_SET_OF:
    case KIND_SEQUENCE_OF:
    case KIND_SET_OF_DLIST:
    case KIND_SEQUENCE_OF_DLIST:
    case KIND_SET_OF_HEADED:
    case KIND_SEQUENCE_OF_HEADED:
        walk_list(ctx, desc, f, value);
        break;
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
        check_identifier(ctx, desc, value);
        break;
    default:
        break;
    }
    // After the structure, the value's own checks run in this order: the constraint list or a
    // nested open-type PDU, then the built-in alphabet, deferred relations, and finally
    // enumeration membership.
    if (desc->descFlags & DESC_CONSTRAINED) {
        ctx->ckNested = 0;
        run_constraint_list(ctx, desc, f, desc->constraintIndex, -1);
    } else if (desc->kind == KIND_OPEN_TYPE && ctx->state->checkHook) {
        AsnOpenType open;
        std::memcpy(&open, value, sizeof open);
        if (open.pdu > 0 && open.decoded) check_whole_value(ctx, open.pdu, open.decoded);
    }
    check_builtin_alphabet(ctx, desc, f);
    // Deferred relation checks run only at the outermost relation type, and only once a level has
    // been opened.
    if ((desc->descFlags & DESC_RELATION_OUTER) && !(desc->descFlags & DESC_RELATION_INNER) && relation.level())
        run_deferred_relations(ctx, relation.level());
    if (desc->kind == KIND_ENUMERATED_SIGNED || desc->kind == KIND_ENUMERATED) check_enumeration(ctx, desc, value);
}

// A nested PDU is walked under a fresh relation state and saved check state, with its frame hung
// off the current frame.
void check_whole_value(AsnContext *ctx, int type, const void *value) {
    const AsnTypeDesc *desc = asn_check_type(ctx, type);
    if (!desc) raise_number(ctx, MSG_OPEN_TYPE_UNKNOWN, type);
    FreshRelations fresh(ctx);
    SavedCheckState saved(ctx);
    PathFrame top = child_frame(ctx->currentFrame, const_cast<void *>(value), 0, value_size(desc));
    top.typeName = type_name(desc);
    ctx->ckNested = 0;
    ctx->ckMode = 0;
    walk_value(ctx, desc, &top);
}

}  // namespace ck

using namespace ck;

extern "C" {

// Without a context or spec table there is no type. In index modes the number must lie in 0
// through typeCount - 1. Otherwise it is resolved as a PDU number.
const AsnTypeDesc *asn_check_type(AsnContext *ctx, int type) {
    if (!ctx || !ctx->specTable) return nullptr;
    const AsnSpecHeader *table = ctx->specTable;
    bool typeIndexes = (ctx->modeBits & MODE_TYPE_NUMBERS) || lenient(ctx) || (ctx->typeIndexMode & 0x02);
    if (typeIndexes) return type >= 0 && type < table->typeCount ? &table->types[type] : nullptr;
    return asn_pdu_descriptor(ctx, type);
}

// The value is mapped through memOps slot20, which gets the size cast to a pointer. The Restore
// destructor passes the mapped value to slot22, resets the check fields and restores the flags and
// the constraint-stage bit. FreshRelations is destroyed before Restore because it is declared
// after it.
int check_constraints(AsnContext *ctx, int type, const void *value) {
    const AsnTypeDesc *desc = asn_check_type(ctx, type);
    if (!desc) raise_number(ctx, MSG_OPEN_TYPE_UNKNOWN, type);
    uint32_t size = value_size(desc);
    auto *mapped = static_cast<unsigned char *>(
        ctx->memOps->slot20(ctx, const_cast<void *>(value), reinterpret_cast<void *>(static_cast<uintptr_t>(size))));
    // The call flags of the running call; outside a decode the encoder's.
    uint32_t savedFlags = ctx->ckCallFlags;
    ctx->ckCallFlags = ctx->decodingFlag ? ctx->decodeFlags : ctx->encodeFlags;
    uint32_t stage = ctx->modeBits & MODE_CONSTRAINT_STAGE;
    ctx->modeBits |= MODE_CONSTRAINT_STAGE;
    struct Restore {
        AsnContext *ctx;
        uint32_t flags, stage;
        void *mapped;
        ~Restore() {
            ctx->ckCallFlags = flags;
            ctx->modeBits = (ctx->modeBits & ~MODE_CONSTRAINT_STAGE) | stage;
            ctx->ckNested = 0;
            ctx->ckMode = 0;
            ctx->ckInContained = 0;
            ctx->ckBase = 0;
            ctx->memOps->slot22(ctx, mapped);
        }
    } restore{ctx, savedFlags, stage, mapped};
    FreshRelations fresh(ctx);
    PathFrame top = child_frame(ctx->currentFrame, mapped, 0, size);
    top.typeName = type_name(desc);
    ctx->ckNested = 0;
    ctx->ckMode = 0;
    walk_value(ctx, desc, &top);
    // Always 0, because walk_value returns nothing and reports problems through its raise calls.
    return 0;
}

}  // extern "C"
