// Open types of a decode: the component values relations refer to, each
// open type resolved at once when its referenced values are known or kept
// for the end-of-decode pass, and the type number its constraint gives.
#include <cstring>
#include <type_traits>

#include "asn_memory.h"
#include "checker.h"

namespace ck {

namespace {

// At-notation steps beyond this many make a relation the table cannot mean.
constexpr unsigned kMaxSteps = 16;

// A detail of message 125: a value a relation refers to never appeared.
constexpr int64_t kReferenceMissing = 2001;

// Releases a check on every way out unless it is handed on.
class OwnedCheck {
public:
    explicit OwnedCheck(AsnContext *ctx) : ctx_(ctx), check_(new_record<RelationCheck>(ctx)) {}
    ~OwnedCheck() {
        if (check_) free_relation_check(ctx_, check_);
    }
    OwnedCheck(const OwnedCheck &) = delete;
    OwnedCheck &operator=(const OwnedCheck &) = delete;
    RelationCheck *operator->() const { return check_; }
    RelationCheck *get() const { return check_; }
    RelationCheck *release() {
        RelationCheck *c = check_;
        check_ = nullptr;
        return c;
    }

private:
    AsnContext *ctx_;
    RelationCheck *check_;
};

// Records every at-notation step of a relation entry, with the value already
// registered in the current level where there is one; true when all are known.
bool record_steps(AsnContext *ctx, RelationCheck *c, const ConstraintEntry &relation) {
    const RelationLevel *level = ctx->relationLevel;
    RelationStep **tail = &c->steps;
    bool known = true;
    uint32_t index = relation.arg.index & 0xFFFF;
    for (unsigned n = 0; n < kMaxSteps; ++n, ++index) {
        const ConstraintEntry &step = entry_at(ctx, index);
        auto *s = new_record<RelationStep>(ctx);
        *tail = s;
        tail = &s->next;
        s->owner = step_owner(ctx, step, &s->component, &s->classField);
        if (const RelationValue *v = find_value(level, s->component, s->owner))
            s->value = v->value;
        else
            known = false;
        if (step.link == LINK_END) break;
    }
    return known;
}

// The value of a step that is still unknown at the end of the decode: the
// one registered in the level or an ancestor, else the component's DEFAULT.
const void *late_value(AsnContext *ctx, const RelationLevel *level, const RelationStep &s) {
    for (const RelationLevel *l = level; l; l = l->parent)
        if (const RelationValue *v = find_value(l, s.component, s.owner)) return v->value;
    const AsnComponent &comp = ctx->specTable->components[s.component];
    if (!(comp.compFlags & COMP_DEFAULT)) return nullptr;
    const void *value = asn_default_value(ctx, &comp);
    if (value && held_by_pointer(type_at(ctx, comp.type))) value = read_pointer(value);
    return value;
}

// The type number of the object whose unique field equals the step's value,
// by the relation's object set and type-field column.
int32_t relation_type_number(AsnContext *ctx, const ConstraintEntry &relation, const RelationStep *step) {
    if (!ctx->objectSets || !step) return 0;
    // Only relations of one step resolve.
    if (entry_at(ctx, relation.arg.index & 0xFFFF).link != LINK_END) return 0;
    const ConstraintEntry &ref = entry_at(ctx, skip_notes(ctx, relation.arg.index >> 16));
    uint32_t setNumber = ref.arg.index >> 16;
    if (setNumber >= ctx->specTable->objectSetCount) return 0;
    const AsnObjectSetDesc &set = ctx->objectSets[setNumber];
    const AsnTypeDesc *cls = type_at(ctx, set.classIndex);
    ClassField column, unique;
    if (!find_field(ctx, cls, ref.arg.index & 0xFFFF, 0, &column) ||
        !find_field(ctx, cls, step->classField, 0, &unique))
        return 0;
    // A unique field that is an open type or matches every value decides nothing here.
    bool decides = !open_kind(type_at(ctx, unique.comp->type)->kind) && !(unique.comp->compFlags & COMP_EXTENSION);
    for (const AsnObjectNode *node = set.first; decides && step->value && node; node = node->next) {
        auto *object = static_cast<const unsigned char *>(node->object);
        if (object && object_matches(ctx, cls, object, step->classField, step->value))
            return object_type_number(ctx, column, object);
    }
    if (sets_closed(ctx, setNumber)) raise_number(ctx, MSG_OPEN_TYPE_UNKNOWN, 0);
    return 0;
}

}  // namespace

}  // namespace ck

using namespace ck;

extern "C" void asn_relation_register(AsnContext *ctx, uint16_t component, const void *value) {
    if (!ctx->relationLevel) return;
    register_value(ctx, component, value);
    ctx->state->relationMarks |= 1;
}

extern "C" RelationCheck *asn_open_type_prepare(AsnContext *ctx, const AsnTypeDesc *desc, void *field, int deferAll) {
    if (!ctx->specTable->constraints || !(desc->descFlags & DESC_CONSTRAINED)) return nullptr;
    uint32_t index = skip_notes(ctx, desc->constraintIndex);
    OwnedCheck c(ctx);
    c->entry = index;
    c->op = entry_at(ctx, index).op;
    bool known = false;
    RelationLevel *bare = nullptr;
    for (;; ++index) {
        const ConstraintEntry &e = entry_at(ctx, index);
        if (e.op == CK_OPEN_TYPE_FIXED) {
            c->entry = index;
            c->op = CK_OPEN_TYPE_FIXED;
            if (!deferAll) return c.release();
            // Deferred like the others, in a level of its own.
            bare = open_decode_level(ctx, true);
            break;
        }
        if (e.op == CK_RELATION) {
            if (!ctx->relationLevel) return nullptr;
            c->entry = index;
            c->op = CK_RELATION;
            known = record_steps(ctx, c.get(), e);
            break;
        }
        if (e.link == LINK_END) return nullptr;
    }
    if (known && !deferAll) return c.release();
    RelationLevel *level = ctx->relationLevel;
    c->value = field;
    c->desc = desc;
    c->encoding = read_open(field).encoding;
    save_frames(ctx, c.get());
    RelationCheck **tail = &level->pending;
    while (*tail) tail = &(*tail)->next;
    *tail = c.release();
    if (bare) ctx->relationLevel = bare->parent;
    ctx->state->relationMarks |= 2;
    return nullptr;
}

extern "C" int32_t asn_open_type_resolve(AsnContext *ctx, const RelationCheck *check) {
    const ConstraintEntry &e = entry_at(ctx, check->entry);
    int32_t number = 0;
    if (check->op == CK_OPEN_TYPE_FIXED) number = static_cast<int32_t>(e.arg.index);
    if (check->op == CK_RELATION) number = relation_type_number(ctx, e, check->steps);
    if (number == 0) return 0;
    if (!type_number_valid(ctx, number)) raise_number(ctx, MSG_OPEN_TYPE_UNKNOWN, number);
    return open_type_number(ctx, number) ? 0 : number;
}

extern "C" void asn_relation_check_free(AsnContext *ctx, RelationCheck *check) {
    if (check) free_relation_check(ctx, check);
}

extern "C" void asn_open_types_pass(AsnContext *ctx, AsnOpenTypeDecode decode, void *arg) {
    // Levels opened by the decodes the pass runs join the list and are reached in turn.
    for (RelationLevel *level = ctx->state->relationFirstLevel; level; level = level->nextInDecode) {
        while (level->pending) {
            RelationCheck *check = level->pending;
            level->pending = check->next;
            struct Release {
                AsnContext *ctx;
                RelationCheck *check;
                ~Release() { free_relation_check(ctx, check); }
            } release{ctx, check};
            if (!check->value) continue;
            CurrentFrame current(ctx, check->frames ? &check->frames[0] : ctx->currentFrame);
            bool resolved = true;
            for (RelationStep *s = check->steps; s; s = s->next) {
                if (!s->value) s->value = late_value(ctx, level, *s);
                if (!s->value) {
                    int64_t detail = kReferenceMissing;
                    asn_raise_via(ctx, MSG_CK_UNRESOLVED, &detail);
                    resolved = false;  // reported (lenient): it stays an encoding
                    break;
                }
            }
            if (!resolved) continue;
            int32_t number = asn_open_type_resolve(ctx, check);
            AsnOpenType open = read_open(check->value);
            open.pdu = number;
            std::memcpy(check->value, &open, sizeof open);
            if (number == 0) continue;
            // The encoding is a value of its own: its relations start afresh.
            RelationLevel *savedLevel = ctx->relationLevel;
            uint32_t savedInner = ctx->relationInnerId;
            ctx->relationLevel = nullptr;
            ctx->relationInnerId = 0;
            decode(ctx, check, number, arg);
            ctx->relationLevel = savedLevel;
            ctx->relationInnerId = savedInner;
        }
    }
}

extern "C" void asn_relations_relocate(AsnContext *ctx, const unsigned char *from, uint32_t size, unsigned char *to) {
    if (!ctx->state) return;
    auto moved = [&](auto *&pointer) {
        auto *p = reinterpret_cast<const unsigned char *>(pointer);
        if (p >= from && p < from + size)
            pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(to + (p - from));
    };
    for (RelationLevel *level = ctx->state->relationFirstLevel; level; level = level->nextInDecode) {
        for (RelationValue *v = level->values; v; v = v->next) moved(v->value);
        for (RelationCheck *c = level->pending; c; c = c->next) {
            moved(c->value);
            for (RelationStep *s = c->steps; s; s = s->next) moved(s->value);
        }
    }
}
