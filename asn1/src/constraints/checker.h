// Inner interface of the constraint checker: reaching the value a path
// frame addresses, the verdicts and messages the operations leave for the
// list interpreter, and the operations of each group of constraint codes.
#ifndef KORVAN_ASN_CHECKER_H
#define KORVAN_ASN_CHECKER_H

#include <cstdint>
#include <cstring>

#include "asn_compare.h"
#include "asn_constraints.h"
#include "asn_memory.h"
#include "asn_support.h"

namespace ck {

// What an operation answers the interpreter.
enum class Verdict { Fails, Holds, EndList };

inline Verdict verdict(bool holds) {
    return holds ? Verdict::Holds : Verdict::Fails;
}

inline const ConstraintEntry &entry_at(const AsnContext *ctx, uint32_t index) {
    return ctx->specTable->constraints[index];
}

inline const AsnTypeDesc *type_at(const AsnContext *ctx, unsigned index) {
    return &ctx->specTable->types[index];
}

inline unsigned char *field_of(const PathFrame *f) {
    return static_cast<unsigned char *>(f->base) + f->offset;
}

inline const void *read_pointer(const void *field) {
    const void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

inline bool held_by_pointer(const AsnTypeDesc *desc) {
    return desc->descFlags & DESC_POINTER;
}

inline bool lenient(const AsnContext *ctx) {
    return ctx->state && ctx->state->lenient;
}

// The verdict of a list so far, combined entry by entry left to right by
// the links (1 AND, 2 OR, 3 and above EXCEPT): flags fail, A and B.
struct LinkAlgebra {
    bool fail = false;
    bool a = false;
    bool b = false;
    bool sizeList = false;  // size lists keep B after a failing EXCEPT operand

    static unsigned normal(uint8_t link) { return link > 2 ? 3u : link; }
    void combine(bool holds, unsigned cur, unsigned prev) {
        if (holds) {
            if (prev > 2 && !a) fail = true;
            if (cur == 2) {
                if (b)
                    b = false;
                else
                    a = true;
            }
            if (prev == 1 && b) fail = true;
            return;
        }
        if (cur == 0 && (prev < 2 || (prev == 2 && !a) || (b && !a))) fail = true;
        if (cur == 1 && prev <= 2) fail = true;
        if (prev == 1) fail = true;
        if (prev > 2) {
            if (!b)
                a = true;
            else if (!sizeList)
                b = false;
        }
        if (cur > 2) b = true;
    }
};

// Raises a message and leaves, even where the raise would let it continue.
[[noreturn]] void raise(AsnContext *ctx, int messageId, const void *detail);
[[noreturn]] void raise_number(AsnContext *ctx, int messageId, int64_t number);

// An operation's failure: the message and detail the interpreter raises.
inline bool fail_number(AsnContext *ctx, int messageId, int64_t number) {
    ctx->ckError = static_cast<uint32_t>(messageId);
    ctx->ckNumber = number;
    ctx->ckDetail = &ctx->ckNumber;
    return false;
}
inline void leave_number(AsnContext *ctx, int messageId, int64_t number) {
    ctx->ckError = static_cast<uint32_t>(messageId);
    ctx->ckNumber = number;
    ctx->ckDetail = &ctx->ckNumber;
}
// A text detail: up to 20 characters, a longer text cut with a mark.
void leave_text(AsnContext *ctx, int messageId, const char *text, size_t length);

// The value of the frame: its field, or for a type held through a pointer
// the record the field points at. A NULL value gives NULL and, in
// `absent`, the verdict: the frame's absentResult when the state is
// lenient; otherwise message 72 is raised.
const unsigned char *value_of(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, bool *absent);

// The descriptor whose widths and signedness the bounds have: a contained
// type's while its list runs, else the constrained type.
const AsnTypeDesc *bound_type(const AsnContext *ctx, const AsnTypeDesc *desc);

// Character data of a string value (kinds 22-25, 53, 54).
struct Characters {
    const unsigned char *data = nullptr;
    uint32_t count = 0;  // characters
    unsigned unit = 1;   // bytes per character
};
// false with *verdict set when the value is absent (lenient).
bool characters_of(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, Characters *out, bool *verdict);

// Element count of a list value (NULL field: 0).
uint32_t list_length(const AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *field);
// The first node of a list value.
const unsigned char *list_first(const AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *field);
bool is_list_kind(uint32_t kind);
bool is_array_kind(uint32_t kind);

// Strict checking of extensible constraints asked by the running call.
inline bool strict(const AsnContext *ctx) {
    return ctx->ckCallFlags & CK_FLAG_STRICT;
}

// --- operations (each answers for one entry) ----------------------------------------
// 4.161: value range (ops 3, 29-31), size (6), single value (1)
Verdict check_range(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_size(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_single_value(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
// 4.162: permitted alphabets (5, 22, 25), the built-in alphabets, pattern (23)
Verdict check_alphabet(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_charset(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_pattern(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
// The built-in alphabet of the type's string tag: true when it holds (or
// the tag has none); on failure ckError 29 with the character.
bool builtin_alphabet_holds(AsnContext *ctx, const AsnTypeDesc *desc, const Characters &chars);
bool has_builtin_alphabet(const AsnTypeDesc *desc);
// 4.163: WITH COMPONENT (8), WITH COMPONENTS (9, 10)
Verdict check_with_component(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_with_components(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
// The presence and value constraints of a WITH COMPONENTS list on a record
// whose components are those of `desc` (also the duration parts).
bool with_components_hold(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *inner, const unsigned char *record,
                          uint32_t first, bool full);
// 4.165: time values (26, 27, 28, and ranges on kind 78)
Verdict check_time_settings(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_recurrence(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_duration_parts(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
bool time_range_holds(AsnContext *ctx, const char *value, const void *bounds, unsigned boundWidth, uint8_t op);
bool time_texts_equal(AsnContext *ctx, const char *a, const char *b);
// 4.166: table constraints (16, 21, 17)
Verdict check_table(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict check_open_type_fixed(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);
Verdict register_relation(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t index);
Verdict check_relation(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e);

// --- the walk (4.164) and the relation levels it opens -------------------------------
// Walks one value: its components, elements or alternative, then its own checks.
void walk_value(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f);
// Checks an open type's decoded value as a whole value of its type, inside
// a relation level of its own.
void check_whole_value(AsnContext *ctx, int type, const void *value);

// Relation bookkeeping of the walk and of the decoder's open types. A level
// of a decode also joins the decode's list (first in the state, last too).
RelationLevel *open_level(AsnContext *ctx, bool bare);
RelationLevel *open_decode_level(AsnContext *ctx, bool bare);
void free_relation_level(AsnContext *ctx, RelationLevel *level);
void close_level(AsnContext *ctx, RelationLevel *level);
void register_value(AsnContext *ctx, uint16_t component, const void *value);
// The relation value the walk registered for the component being checked at
// field, NULL when it registered none.
RelationValue *registered_component(AsnContext *ctx, const void *field);
void run_deferred_relations(AsnContext *ctx, RelationLevel *level);
void free_relation_check(AsnContext *ctx, RelationCheck *c);
// Copies of the current path frames, innermost first, linked among themselves.
void save_frames(AsnContext *ctx, RelationCheck *c);
// The owner id of an at-notation step in the current level, with its
// referenced component and the class field it must equal.
uint32_t step_owner(const AsnContext *ctx, const ConstraintEntry &step, uint16_t *component, uint16_t *classField);
const RelationValue *find_value(const RelationLevel *level, uint16_t component, uint32_t owner);

template <class T>
T *new_record(AsnContext *ctx) {
    return static_cast<T *>(mem_alloc(ctx, sizeof(T), true));
}

// Objects of information object sets (the relation checks and the
// decoder's open types).
bool open_kind(uint32_t kind);
AsnOpenType read_open(const void *field);
// Linked sets (modeBits 0x4000) are closed unless the set is marked extensible.
bool sets_closed(const AsnContext *ctx, uint32_t set);
uint32_t skip_notes(const AsnContext *ctx, uint32_t index);
// A field of a class: its component and its offset in an object record,
// searched through nested classes.
struct ClassField {
    const AsnComponent *comp = nullptr;
    uint32_t offset = 0;
    const AsnTypeDesc *owner = nullptr;  // the class whose record holds it
};
bool find_field(const AsnContext *ctx, const AsnTypeDesc *cls, uint32_t index, uint32_t base, ClassField *out,
                unsigned depth = 0);
// The field's value in an object: its field, its DEFAULT when absent, NULL
// when absent without one.
const void *object_field(AsnContext *ctx, const ClassField &f, const unsigned char *object);
// The type number an object gives for a column: a type field's 16-bit
// number, or an open-type field's own number.
int32_t object_type_number(AsnContext *ctx, const ClassField &column, const unsigned char *object);
// Whether an object's unique field equals a component's value.
bool object_matches(AsnContext *ctx, const AsnTypeDesc *cls, const unsigned char *object, uint16_t classField,
                    const void *value);
bool type_number_valid(AsnContext *ctx, int32_t number);
// A type number whose type is itself an open type.
bool open_type_number(AsnContext *ctx, int32_t number);
// Opens the level or inner object a relation type asks for while its value
// is walked; the destructor closes it.
class RelationScope {
public:
    RelationScope(AsnContext *ctx, const AsnTypeDesc *desc);
    ~RelationScope();
    RelationScope(const RelationScope &) = delete;
    RelationScope &operator=(const RelationScope &) = delete;
    RelationLevel *level() const { return mark_.level; }

private:
    AsnContext *ctx_;
    const AsnTypeDesc *desc_;
    RelationMark mark_;
};

// Frames: the context's current frame for the time of one step.
class CurrentFrame {
public:
    CurrentFrame(AsnContext *ctx, PathFrame *frame) : ctx_(ctx), saved_(ctx->currentFrame) {
        ctx->currentFrame = frame;
    }
    ~CurrentFrame() { ctx_->currentFrame = saved_; }
    CurrentFrame(const CurrentFrame &) = delete;
    CurrentFrame &operator=(const CurrentFrame &) = delete;

private:
    AsnContext *ctx_;
    PathFrame *saved_;
};

// The checker fields an operation changes for a nested list, restored on
// every way out.
class SavedCheckState {
public:
    explicit SavedCheckState(AsnContext *ctx)
        : ctx_(ctx), nested_(ctx->ckNested), mode_(ctx->ckMode), inContained_(ctx->ckInContained), base_(ctx->ckBase) {}
    ~SavedCheckState() {
        ctx_->ckNested = nested_;
        ctx_->ckMode = mode_;
        ctx_->ckInContained = inContained_;
        ctx_->ckBase = base_;
    }
    SavedCheckState(const SavedCheckState &) = delete;
    SavedCheckState &operator=(const SavedCheckState &) = delete;

private:
    AsnContext *ctx_;
    uint8_t nested_, mode_, inContained_;
    uint32_t base_;
};

// A frame for a value: a child of `parent` addressing base + offset.
PathFrame child_frame(PathFrame *parent, void *base, uint32_t offset, uint32_t size);

}  // namespace ck

#endif
