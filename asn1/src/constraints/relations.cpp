// Information-object-set constraints: a value that must be a field of some
// object of a set, a fixed open type, and component relations, whose
// checks wait in relation levels until their outermost value is complete.
#include "asn_compare.h"
#include "asn_free.h"
#include "asn_memory.h"
#include "checker.h"

namespace ck {

namespace {

// save_frames copies at most this many frames of the current path. Frames above that are dropped,
// and the last copy gets a null parent.
constexpr uint32_t kMaxSavedFrames = 64;

// True when an open type holds encoding bytes of nonzero length but no decoded value. The checks
// below accept such a value without comparing it.
bool encoding_only(const AsnOpenType &open) {
    return open.encoding && open.length && !open.decoded;
}

}  // namespace

// The three kinds that hold an AsnOpenType record. The helpers below read the number, encoding and
// decoded value through read_open for these kinds.
bool open_kind(uint32_t kind) {
    return kind == KIND_OPEN_TYPE || kind == KIND_OPEN_CONTAINED || kind == KIND_OPEN_CONTAINED_ALT;
}

// Copies the record out with memcpy, so the field may sit at any alignment. Callers that change it
// write the whole record back the same way.
AsnOpenType read_open(const void *field) {
    AsnOpenType open;
    std::memcpy(&open, field, sizeof open);
    return open;
}

// A set counts as closed only in linked-object-sets mode. In that mode it is closed unless the
// flags table exists and marks this set extensible.
bool sets_closed(const AsnContext *ctx, uint32_t set) {
    if (!(ctx->modeBits & MODE_OBJECT_SETS_LINKED)) return false;
    return !(ctx->objectSetFlags && (ctx->objectSetFlags[set] & OBJECT_SET_EXTENSIBLE));
}

// Steps to the first entry whose link is not LINK_NOTE. A non-note entry must follow, since the
// loop has no bound.
uint32_t skip_notes(const AsnContext *ctx, uint32_t index) {
    while (entry_at(ctx, index).link == LINK_NOTE) ++index;
    return index;
}

// Looks for the component index among the class's own components first. Failing that, it recurses
// into components whose type is itself a class, adding each one's offset. For example, a field at
// offset 4 inside a nested class component at offset 16 yields 20. Nesting beyond nine levels is
// not searched.
bool find_field(const AsnContext *ctx, const AsnTypeDesc *cls, uint32_t index, uint32_t base, ClassField *out,
                unsigned depth) {
    const AsnComponent *comps = ctx->specTable->components;
    if (index >= cls->first && index < cls->first + cls->count) {
        *out = {&comps[index], base + comps[index].offset, cls};
        return true;
    }
    if (depth > 8) return false;
    for (uint32_t i = cls->first; i < cls->first + cls->count; ++i) {
        const AsnTypeDesc *t = type_at(ctx, comps[i].type);
        if (t->kind == KIND_CLASS && find_field(ctx, t, index, base + comps[i].offset, out, depth + 1)) return true;
    }
    return false;
}

// The record that owns the component begins at its accumulated offset minus its own offset.
// Presence is tested against that record. An absent component gives its DEFAULT value, or nullptr
// if it has none.
const void *object_field(AsnContext *ctx, const ClassField &f, const unsigned char *object) {
    const unsigned char *record = object + (f.offset - f.comp->offset);
    if (asn_component_present(f.owner, f.comp, record)) return object + f.offset;
    return (f.comp->compFlags & COMP_DEFAULT) ? asn_default_value(ctx, f.comp) : nullptr;
}

// For an open-type column, the number is the pdu stored in the object. Any other column holds the
// type number in its first two bytes. An absent column without a default gives 0.
int32_t object_type_number(AsnContext *ctx, const ClassField &column, const unsigned char *object) {
    const void *field = object_field(ctx, column, object);
    if (!field) return 0;
    const AsnTypeDesc *t = type_at(ctx, column.comp->type);
    if (open_kind(t->kind)) return read_open(field).pdu;
    uint16_t number;
    std::memcpy(&number, field, 2);
    return number;
}

// A null value or an unknown field never matches. An extension-flagged field matches anything.
// Otherwise the object's field, or its default, is compared with the value.
bool object_matches(AsnContext *ctx, const AsnTypeDesc *cls, const unsigned char *object, uint16_t classField,
                    const void *value) {
    if (!value) return false;
    ClassField f;
    if (!find_field(ctx, cls, classField, 0, &f)) return false;
    if (f.comp->compFlags & COMP_EXTENSION) return true;  // matches every value
    const void *field = object_field(ctx, f, object);
    if (!field) return false;
    const AsnTypeDesc *t = type_at(ctx, f.comp->type);
    return asn_values_equal(field, value, t, ctx, true);
}

namespace {

// The value of a type field compared with an open type: the type numbers,
// and for an open-type field the decoded values as well.
bool column_equals(AsnContext *ctx, const ClassField &column, const unsigned char *object, const void *value,
                   const AsnTypeDesc *valueType) {
    // A type-field column checked against an open-type value compares only the two type numbers.
    // Every other pairing compares the values themselves.
    const void *field = object_field(ctx, column, object);
    if (!field) return false;
    const AsnTypeDesc *t = type_at(ctx, column.comp->type);
    if (t->kind == KIND_CLASS_FIELD && open_kind(valueType->kind))
        return object_type_number(ctx, column, object) == read_open(value).pdu;
    return asn_values_equal(field, value, t, ctx, true);
}

}  // namespace

// A number is valid only if it is positive and names a descriptor in the context.
bool type_number_valid(AsnContext *ctx, int32_t number) {
    return number > 0 && asn_pdu_descriptor(ctx, number) != nullptr;
}

// True when the number names an open type itself. Callers do not resolve such a number any
// further: the resolver returns 0 for it and the checks accept it.
bool open_type_number(AsnContext *ctx, int32_t number) {
    const AsnTypeDesc *t = asn_pdu_descriptor(ctx, number);
    return t && open_kind(t->kind);
}

// Frees the step list, the saved frames and the check itself. Nothing else in the check is
// released.
void free_relation_check(AsnContext *ctx, RelationCheck *c) {
    while (RelationStep *s = c->steps) {
        c->steps = s->next;
        mem_free(ctx, s);
    }
    mem_free(ctx, c->frames);
    mem_free(ctx, c);
}

// Copies the path into one array and relinks each copy's parent to the next element. The check
// then no longer depends on frames that end with the decode call that made them. For example, with
// three frames, frames[0] points to frames[1], and frames[2] has a null parent.
void save_frames(AsnContext *ctx, RelationCheck *c) {
    uint32_t n = 0;
    for (const PathFrame *f = ctx->currentFrame; f && n < kMaxSavedFrames; f = f->parent) ++n;
    if (n == 0) return;
    c->frames = static_cast<PathFrame *>(mem_alloc(ctx, sizeof(PathFrame) * n, true));
    c->frameCount = n;
    const PathFrame *f = ctx->currentFrame;
    for (uint32_t i = 0; i < n; ++i, f = f->parent) {
        c->frames[i] = *f;
        c->frames[i].parent = i + 1 < n ? &c->frames[i + 1] : nullptr;
    }
}

// Needs a current level, since the level is dereferenced. A relative step packs three uint16
// values into arg.data: the component, the class field, and how far to go down the level's
// object-id list. The list is newest first, so 1 selects the second most recently entered inner
// object. A list that is too short falls back to the level id.
uint32_t step_owner(const AsnContext *ctx, const ConstraintEntry &step, uint16_t *component, uint16_t *classField) {
    const RelationLevel *level = ctx->relationLevel;
    if (step.op == AT_RELATIVE) {
        uint16_t data[3];
        std::memcpy(data, step.arg.data, sizeof data);
        *component = data[0];
        *classField = data[1];
        const RelationObjectId *o = level->objects;
        for (uint16_t i = 0; o && i < data[2]; ++i) o = o->next;
        return o ? o->id : level->id;
    }
    *component = static_cast<uint16_t>(step.arg.index & 0xFFFF);
    *classField = static_cast<uint16_t>(step.arg.index >> 16);
    // A current-notation step taken inside an inner object belongs to that object. Every other
    // step belongs to the level.
    if (step.op == AT_CURRENT && ctx->relationInnerId) return ctx->relationInnerId;
    return level->id;
}

// Searches this level only, newest registration first. The first entry with both the same
// component and the same owner wins.
const RelationValue *find_value(const RelationLevel *level, uint16_t component, uint32_t owner) {
    for (const RelationValue *v = level->values; v; v = v->next)
        if (v->component == component && v->owner == owner) return v;
    return nullptr;
}

namespace {

// Checks an open type's decoded value with the registration's path current.
void check_decoded(AsnContext *ctx, const AsnOpenType &open, RelationCheck *c) {
    // Nothing is checked without a decoded value and a positive number. The frames saved at
    // registration are used so that errors name the path where the relation was met.
    if (!open.decoded || open.pdu <= 0) return;
    CurrentFrame current(ctx, c && c->frames ? &c->frames[0] : ctx->currentFrame);
    check_whole_value(ctx, open.pdu, open.decoded);
}

// A decoded open type left undecoded again: its value goes, its encoding stays.
void clear_decoded(AsnContext *ctx, void *field) {
    // The decoded value is freed through the context's memory operations for its type number. The
    // encoding fields are written back untouched.
    AsnOpenType open = read_open(field);
    if (open.decoded && open.pdu > 0) ctx->memOps->freePdu(ctx, open.pdu, open.decoded, ctx->specTable);
    open.pdu = 0;
    open.decoded = nullptr;
    std::memcpy(field, &open, sizeof open);
}

}  // namespace

// Frees the object ids, values and pending checks, then the level. It does not unlink the level
// from its parent or from the decode list; callers do that.
void free_relation_level(AsnContext *ctx, RelationLevel *level) {
    while (RelationObjectId *o = level->objects) {
        level->objects = o->next;
        mem_free(ctx, o);
    }
    while (RelationValue *v = level->values) {
        level->values = v->next;
        mem_free(ctx, v);
    }
    while (RelationCheck *c = level->pending) {
        level->pending = c->next;
        free_relation_check(ctx, c);
    }
    mem_free(ctx, level);
}

// --- levels ------------------------------------------------------------------------------

RelationLevel *open_level(AsnContext *ctx, bool bare) {
    // A bare level gets id 0; any other takes the next id from the counter it shares with inner
    // objects. The inner id is cleared, so values registered next are owned by this level.
    auto *level = new_record<RelationLevel>(ctx);
    level->parent = ctx->relationLevel;
    level->id = bare ? 0 : ++ctx->relationNextId;
    ctx->relationLevel = level;
    ctx->relationInnerId = 0;
    return level;
}

// The current pointer moves back to the parent only when this level is the current one.
void close_level(AsnContext *ctx, RelationLevel *level) {
    if (ctx->relationLevel == level) ctx->relationLevel = level->parent;
    free_relation_level(ctx, level);
}

// Values are pushed at the head of the list. The owner is the current inner object if there is
// one, otherwise the level. Without a level nothing is recorded.
void register_value(AsnContext *ctx, uint16_t component, const void *value) {
    RelationLevel *level = ctx->relationLevel;
    if (!level) return;
    auto *v = new_record<RelationValue>(ctx);
    v->component = component;
    v->value = value;
    v->owner = ctx->relationInnerId ? ctx->relationInnerId : level->id;
    v->next = level->values;
    level->values = v;
}

// Also appends the level at the tail of the decode list. The end-of-decode pass and
// asn_relations_release walk that list in order.
RelationLevel *open_decode_level(AsnContext *ctx, bool bare) {
    RelationLevel *level = open_level(ctx, bare);
    AsnContextState *state = ctx->state;
    if (state->relationLastLevel)
        state->relationLastLevel->nextInDecode = level;
    else
        state->relationFirstLevel = level;
    state->relationLastLevel = level;
    return level;
}

// Passes keep as 0, so any level opened here is freed when the scope leaves.
RelationScope::RelationScope(AsnContext *ctx, const AsnTypeDesc *desc)
    : ctx_(ctx), desc_(desc), mark_(asn_relation_enter(ctx, desc, 0)) {}

RelationScope::~RelationScope() {
    asn_relation_leave(ctx_, desc_, mark_, 0);
}

// Only answers when ckMode is 0. It looks for the value registered at this exact field address
// under the component ckBase and the current owner.
RelationValue *registered_component(AsnContext *ctx, const void *field) {
    RelationLevel *level = ctx->relationLevel;
    if (!level || ctx->ckMode != 0) return nullptr;
    uint32_t owner = ctx->relationInnerId ? ctx->relationInnerId : level->id;
    for (RelationValue *v = level->values; v; v = v->next)
        if (v->component == ctx->ckBase && v->value == field && v->owner == owner) return v;
    return nullptr;
}

// Checks run in registration order. Steps still without a value are filled from this level. Mode 0
// means the owner is a component index; any other mode means it is a type index. The check is put
// in ckPending so that check_relation can find it. Restore puts back the previous ckPending on
// every way out of the block. Each check is freed once its list has run.
void run_deferred_relations(AsnContext *ctx, RelationLevel *level) {
    const AsnSpecHeader *table = ctx->specTable;
    while (RelationCheck *c = level->pending) {
        for (RelationStep *s = c->steps; s; s = s->next)
            if (!s->value)
                if (const RelationValue *v = find_value(level, s->component, s->owner)) s->value = v->value;
        const AsnTypeDesc *type =
            c->mode == 0 ? type_at(ctx, table->components[c->owner].type) : type_at(ctx, c->owner);
        if (type->descFlags & DESC_CONSTRAINED) {
            void *saved = ctx->ckPending;
            ctx->ckNested = 0;
            ctx->ckPending = c;
            PathFrame *frame = c->frames ? &c->frames[0] : ctx->currentFrame;
            struct Restore {
                AsnContext *ctx;
                void *pending;
                ~Restore() { ctx->ckPending = pending; }
            } restore{ctx, saved};
            CurrentFrame current(ctx, frame);
            run_constraint_list(ctx, type, frame, type->constraintIndex, 1);
        }
        level->pending = c->next;
        free_relation_check(ctx, c);
    }
    // Every relation held: a referenced component outside its set that no
    // relation looked at (the constrained component is absent) fails its own check.
    for (const RelationValue *v = level->values; v; v = v->next)
        if (v->outsideSet) raise(ctx, MSG_CK_NOT_IN_SET, nullptr);
}

// Without a level the relation is accepted at once. Otherwise a check for the constrained field is
// queued at the tail of the level's pending list. Its step value is left for
// run_deferred_relations to fill. That function also runs this type's constraint list again with
// the check as ckPending.
Verdict register_relation(AsnContext *ctx, const AsnTypeDesc *, PathFrame *f, uint32_t index) {
    RelationLevel *level = ctx->relationLevel;
    if (!level) return Verdict::Holds;
    const ConstraintEntry &e = entry_at(ctx, index);
    const ConstraintEntry &step = entry_at(ctx, e.arg.index & 0xFFFF);
    // Relations of more than one step are neither registered nor resolved.
    if (step.link != LINK_END) return Verdict::Holds;
    auto *c = new_record<RelationCheck>(ctx);
    c->owner = static_cast<uint16_t>(ctx->ckBase);
    c->mode = ctx->ckMode;
    c->value = field_of(f);
    c->entry = index;
    c->op = CK_RELATION;
    RelationCheck **tail = &level->pending;
    while (*tail) tail = &(*tail)->next;
    *tail = c;
    auto *s = new_record<RelationStep>(ctx);
    c->steps = s;
    s->owner = step_owner(ctx, step, &s->component, &s->classField);
    save_frames(ctx, c);
    return Verdict::EndList;
}

// The error code is set first, so any Fails below reports a relation failure. The constraint holds
// when there is no pending check or no object sets. It also holds when the set or column cannot be
// found, or when the column is an extension field.
Verdict check_relation(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *, const ConstraintEntry &e) {
    auto *c = static_cast<RelationCheck *>(ctx->ckPending);
    ctx->ckError = MSG_CK_RELATION;
    ctx->ckDetail = nullptr;
    if (!c || !ctx->objectSets) return Verdict::Holds;
    const ConstraintEntry &ref = entry_at(ctx, skip_notes(ctx, e.arg.index >> 16));
    uint32_t setNumber = ref.arg.index >> 16;
    if (setNumber >= ctx->specTable->objectSetCount) return Verdict::Holds;
    const AsnObjectSetDesc &set = ctx->objectSets[setNumber];
    const AsnTypeDesc *cls = type_at(ctx, set.classIndex);
    ClassField column;
    if (!find_field(ctx, cls, ref.arg.index & 0xFFFF, 0, &column)) return Verdict::Holds;
    if (column.comp->compFlags & COMP_EXTENSION) return Verdict::Holds;
    const RelationStep *step = c->steps;
    bool decoding = ctx->decodingFlag;
    const unsigned char *valueField = static_cast<const unsigned char *>(c->value);
    if (held_by_pointer(desc)) valueField = static_cast<const unsigned char *>(read_pointer(valueField));
    if (!valueField) {
        if (!lenient(ctx)) raise_number(ctx, MSG_NULL_VALUE, 0);
        return Verdict::Holds;
    }
    // typed means the constrained value is an open type and the column is a type field. Then the
    // decision rests on type numbers, not on comparing the values.
    bool typed = open_kind(desc->kind) && type_at(ctx, column.comp->type)->kind == KIND_CLASS_FIELD;
    for (const AsnObjectNode *node = set.first; node; node = node->next) {
        auto *object = static_cast<const unsigned char *>(node->object);
        bool matches = object && step && object_matches(ctx, cls, object, step->classField, step->value);
        if (!typed) {
            // An untyped value holds only if some object both matches the referenced value and has
            // this value in its column.
            if (matches && column_equals(ctx, column, object, valueField, desc)) return Verdict::Holds;
            continue;
        }
        AsnOpenType open = read_open(valueField);
        // nothing: neither a number nor a decoded value, or only an encoding. Either way there is
        // no decoded value to compare.
        bool nothing = (open.pdu == 0 && !open.decoded) || encoding_only(open);
        if (matches) {
            int32_t number = object_type_number(ctx, column, object);
            if (!decoding && nothing) return Verdict::Holds;
            // While decoding, a number the open type lacks is taken from the matching object. For
            // example, if that object's column gives 7 and pdu is 0, then pdu becomes 7.
            if (decoding && open.pdu == 0) {
                open.pdu = number;
                std::memcpy(const_cast<unsigned char *>(valueField), &open, sizeof open);
            }
            bool valid = type_number_valid(ctx, number);
            // While encoding, a match holds only for a valid number. That number must also name an
            // open type, equal the value's number, or face a value with nothing decoded.
            if (decoding || (valid && (open_type_number(ctx, number) || number == open.pdu || !open.decoded))) {
                if (!nothing) check_decoded(ctx, open, c);
                return Verdict::Holds;
            }
        }
        // At the last object with no match, when encoding with unlinked sets, a decoded value is
        // accepted and checked on its own.
        if (!node->next && !decoding && !(ctx->modeBits & MODE_OBJECT_SETS_LINKED) && open.pdu && open.decoded) {
            check_decoded(ctx, open, c);
            return Verdict::Holds;
        }
    }
    // No object accepted the value. It still holds while decoding, or with the unknown-objects
    // flag, unless the set is closed. A typed value is then left undecoded.
    bool holds = decoding || (ctx->encodeFlags & CK_FLAG_UNKNOWN_OBJECTS);
    if (holds && !sets_closed(ctx, setNumber)) {
        if (decoding && typed) clear_decoded(ctx, const_cast<unsigned char *>(valueField));
        return Verdict::Holds;
    }
    // The failure is reported at the path saved when the relation was registered.
    if (c->frames) ctx->currentFrame = &c->frames[0];
    return Verdict::Fails;
}

Verdict check_table(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    // An absent component's verdict comes from the frame's absentResult.
    if (absent) return verdict(f->absentResult != 0);
    ctx->ckError = MSG_CK_NOT_IN_SET;
    ctx->ckDetail = nullptr;
    bool isOpen = open_kind(desc->kind);
    if (isOpen && encoding_only(read_open(value))) return Verdict::Holds;
    uint32_t setNumber = e.arg.index >> 16;
    if (!ctx->objectSets || setNumber >= ctx->specTable->objectSetCount) return Verdict::Holds;
    const AsnObjectSetDesc &set = ctx->objectSets[setNumber];
    const AsnTypeDesc *cls = type_at(ctx, set.classIndex);
    ClassField column;
    if (!find_field(ctx, cls, e.arg.index & 0xFFFF, 0, &column)) return Verdict::Holds;
    // The value stands in the field; a type held by pointer is compared through it.
    const unsigned char *field = field_of(f);
    bool found = false;
    // Stops at the first object that accepts. An extension column accepts any non-null object.
    // Open values against a type-field column compare type numbers, using the value; all other
    // cases compare the raw field.
    for (const AsnObjectNode *node = set.first; node && !found; node = node->next) {
        auto *object = static_cast<const unsigned char *>(node->object);
        if (!object) continue;
        if (column.comp->compFlags & COMP_EXTENSION) {
            found = true;
        } else {
            const AsnTypeDesc *t = type_at(ctx, column.comp->type);
            found = t->kind == KIND_CLASS_FIELD && isOpen ? column_equals(ctx, column, object, value, desc)
                                                          : column_equals(ctx, column, object, field, desc);
        }
    }
    if (!found) {
        bool holds = ctx->decodingFlag || (ctx->ckCallFlags & CK_FLAG_UNKNOWN_OBJECTS);
        // When a relation refers to this component, the failure is flagged on its registered value
        // rather than returned here. run_deferred_relations reports it once the level's checks
        // have run.
        if (!holds || sets_closed(ctx, setNumber)) {
            // A component that a relation refers to: the relation names the
            // failure when it is checked; the level reports this one otherwise.
            RelationValue *v = registered_component(ctx, field);
            if (!v) return Verdict::Fails;
            v->outsideSet = 1;
        }
    }
    // After the set check, an open type's decoded value is checked against its own type.
    if (isOpen) {
        AsnOpenType open = read_open(value);
        if (open.pdu > 0 && open.decoded) check_whole_value(ctx, open.pdu, open.decoded);
    }
    return Verdict::Holds;
}

// While decoding, a value with no number gets the fixed number, unless it holds nothing or only an
// encoding. The same applies when the fixed number is an open type. While encoding, a different
// number fails. For example, with fixed 12 and pdu 12, the decoded value is checked as type 12.
Verdict check_open_type_fixed(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    if (absent) return Verdict::Holds;
    AsnOpenType open = read_open(value);
    auto fixed = static_cast<int32_t>(e.arg.index);
    leave_number(ctx, MSG_CK_OPEN_TYPE_FIXED, open.pdu);
    bool fixedOpen = open_type_number(ctx, fixed);
    if (ctx->decodingFlag) {
        if ((open.pdu == 0 && !open.decoded) || encoding_only(open) || fixedOpen) return Verdict::Holds;
        open.pdu = fixed;
        std::memcpy(const_cast<unsigned char *>(value), &open, sizeof open);
    } else {
        if (encoding_only(open) || fixedOpen) return Verdict::Holds;
        if (open.pdu != fixed) return Verdict::Fails;
    }
    if (open.decoded) check_whole_value(ctx, fixed, open.decoded);
    return Verdict::Holds;
}

}  // namespace ck

extern "C" RelationMark asn_relation_enter(AsnContext *ctx, const AsnTypeDesc *desc, int keep) {
    using namespace ck;
    // The mark keeps the inner id to restore on leave, and the level opened here, if any.
    RelationMark mark{nullptr, ctx->relationInnerId, 0};
    uint16_t flags = desc->descFlags;
    // An inner object takes a fresh id from the counter levels also use. If it is also outer and a
    // level exists, its id is pushed onto the level's object list. Relative steps count down that
    // list.
    if (flags & DESC_RELATION_INNER) {
        mark.inner = 1;
        ctx->relationInnerId = ++ctx->relationNextId;
        if ((flags & DESC_RELATION_OUTER) && ctx->relationLevel) {
            auto *o = new_record<RelationObjectId>(ctx);
            o->id = ctx->relationInnerId;
            o->next = ctx->relationLevel->objects;
            ctx->relationLevel->objects = o;
        }
    } else if (flags & DESC_RELATION_OUTER) {
        // keep puts the level on the decode list so the end-of-decode pass can reach it. Without
        // keep, the level is plain and is freed on leave.
        mark.level = keep ? open_decode_level(ctx, false) : open_level(ctx, false);
    }
    return mark;
}

extern "C" void asn_relation_leave(AsnContext *ctx, const AsnTypeDesc *desc, RelationMark mark, int keep) {
    using namespace ck;
    // The object id is popped only when the list's head is the current inner id, matching the push
    // made on enter.
    if (mark.inner) {
        RelationLevel *level = ctx->relationLevel;
        if ((desc->descFlags & DESC_RELATION_OUTER) && level && level->objects &&
            level->objects->id == ctx->relationInnerId) {
            RelationObjectId *o = level->objects;
            level->objects = o->next;
            mem_free(ctx, o);
        }
    } else if (mark.level) {
        // A decode's level stays in its list until the end-of-decode pass.
        if (keep)
            ctx->relationLevel = mark.level->parent;
        else
            close_level(ctx, mark.level);
    }
    // Restoring the inner id after either branch returns ownership of new registrations to the
    // enclosing object or level.
    ctx->relationInnerId = mark.savedInner;
}

extern "C" void asn_relations_release(AsnContext *ctx) {
    if (!ctx) return;
    AsnContextState *state = ctx->state;
    // When a decode list exists, every level on it is freed and the list is reset. Otherwise the
    // chain from the current level up through its parents is freed.
    if (state && state->relationFirstLevel) {
        RelationLevel *level = state->relationFirstLevel;
        while (level) {
            RelationLevel *next = level->nextInDecode;
            ck::free_relation_level(ctx, level);
            level = next;
        }
        state->relationFirstLevel = nullptr;
        state->relationLastLevel = nullptr;
        state->relationMarks = 0;
    } else {
        RelationLevel *level = ctx->relationLevel;
        while (level) {
            RelationLevel *parent = level->parent;
            ck::free_relation_level(ctx, level);
            level = parent;
        }
    }
    // Counters and the pending check are cleared, so the next decode starts numbering ids from 1.
    ctx->relationLevel = nullptr;
    ctx->relationNextId = 0;
    ctx->relationInnerId = 0;
    ctx->ckPending = nullptr;
}
