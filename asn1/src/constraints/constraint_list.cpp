// The interpreter of constraint lists: entries are evaluated left to right
// and combined by their links; the operations that only steer the
// evaluation (references, contained types, extensible constraints, user
// routines) live here, the others in their own files.
#include "checker.h"

namespace ck {

namespace {

using UserCheck = int (*)(AsnContext *ctx, const void *value, void *const *recordBase);

// The operations that address the components, elements or parts of a value; a referenced list that
// starts with one of them runs in a child frame of its own.
bool needs_own_frame(uint8_t op) {
    return op == CK_WITH_COMPONENT || op == CK_WITH_COMPONENTS_FULL || op == CK_WITH_COMPONENTS_PARTIAL ||
           op == CK_DURATION_PARTS;
}

// Runs the list at `target` nested inside this entry; operations on the
// components of a value get a frame of their own for it.
Verdict run_reference(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t target) {
    // Nested, a failing list returns 1 to this operation instead of raising its message; the
    // callers' SavedCheckState puts the old value back.
    ctx->ckNested = 1;
    // The frame is chosen by the first real entry of the target list, past any notes.
    uint8_t op = entry_at(ctx, skip_notes(ctx, target)).op;
    if (!needs_own_frame(op)) return verdict(run_constraint_list(ctx, desc, f, target, 0) == 0);
    if (op == CK_DURATION_PARTS) f->elementNumber = 8;  // the parts of a duration
    PathFrame inner = child_frame(f, f->base, f->offset, f->size);
    inner.ctx = f->ctx;
    // Mode 11 tells the operation's OwnFrame to take this child frame as its own rather than build
    // another under it.
    ctx->ckMode = 11;
    CurrentFrame current(ctx, &inner);
    return verdict(run_constraint_list(ctx, desc, &inner, target, 0) == 0);
}

Verdict check_reference(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    SavedCheckState saved(ctx);
    return run_reference(ctx, desc, f, e.arg.index);
}

Verdict check_contained_type(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    SavedCheckState saved(ctx);
    // ckBase and ckMode 2 mark the contained type for the operations of its list; SavedCheckState
    // undoes both when it returns.
    ctx->ckBase = e.arg.index;
    ctx->ckMode = 2;
    const AsnTypeDesc *contained = type_at(ctx, e.arg.index);
    if (!(contained->descFlags & DESC_CONSTRAINED)) return Verdict::Holds;
    // Inside a contained type check_extensible treats nothing as extensible, so the root list is
    // enforced and additions are never tried.
    ctx->ckInContained = 1;
    return run_reference(ctx, desc, f, contained->constraintIndex);
}

Verdict check_extensible(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool extensible = (desc->descFlags & DESC_EXTENSIBLE) && !ctx->ckInContained;
    // Extensible and not strict: the interpreter returns 0 on EndList, so the rest of the list is
    // skipped and the whole list holds.
    if (extensible && !strict(ctx)) return Verdict::EndList;
    uint8_t nested = ctx->ckNested;
    ctx->ckNested = 1;
    // The low 16 bits start the root list, the high 16 bits the additions: for 0x0005000C the root
    // starts at entry 12 and the additions at 5. A value failing the root of an extensible type
    // still holds if the additions hold; an additions index of 0 means none.
    int r = run_constraint_list(ctx, desc, f, e.arg.index & 0xFFFF, 0);
    uint32_t additions = e.arg.index >> 16;
    if (r != 0 && extensible && additions) r = run_constraint_list(ctx, desc, f, additions, 0);
    ctx->ckNested = nested;
    return verdict(r == 0);
}

Verdict check_user(AsnContext *ctx, PathFrame *f, const ConstraintEntry &e) {
    auto routine = reinterpret_cast<UserCheck>(const_cast<void *>(e.arg.data));
    // Set before the call so a nonzero result is raised as this message with the result as its
    // number; the routine gets the field's address and the address of the frame's base pointer.
    ctx->ckError = MSG_USER_CONSTRAINT;
    int result = routine(ctx, field_of(f), &f->base);
    ctx->ckNumber = result;
    ctx->ckDetail = &ctx->ckNumber;
    return verdict(result == 0);
}

Verdict evaluate(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t index, int mode) {
    const ConstraintEntry &e = entry_at(ctx, index);
    switch (e.op) {
    case CK_SINGLE_VALUE:
        return check_single_value(ctx, desc, f, e);
    case CK_CONTAINED_TYPE:
        return check_contained_type(ctx, desc, f, e);
    case CK_RANGE:
    case CK_RANGE_LOW_OPEN:
    case CK_RANGE_HIGH_OPEN:
    case CK_RANGE_OPEN:
        return check_range(ctx, desc, f, e);
    case CK_ALPHABET:
    case CK_ALPHABET_SET:
        return check_alphabet(ctx, desc, f, e);
    case CK_SIZE:
        return check_size(ctx, desc, f, e);
    case CK_WITH_COMPONENT:
        return check_with_component(ctx, desc, f, e);
    case CK_WITH_COMPONENTS_FULL:
    case CK_WITH_COMPONENTS_PARTIAL:
        return check_with_components(ctx, desc, f, e);
    case CK_REF:
        return check_reference(ctx, desc, f, e);
    case CK_USER:
        return check_user(ctx, f, e);
    case CK_TABLE:
        return check_table(ctx, desc, f, e);
    case CK_RELATION:
        // The deferred pass (mode 1) checks the relation; any other pass only registers the entry
        // by index for that pass.
        return mode == 1 ? check_relation(ctx, desc, f, e) : register_relation(ctx, desc, f, index);
    case CK_EXTENSIBLE:
        return check_extensible(ctx, desc, f, e);
    case CK_OPEN_TYPE_FIXED:
        return check_open_type_fixed(ctx, desc, f, e);
    case CK_PATTERN:
        return check_pattern(ctx, desc, f, e);
    case CK_ALPHABET_CHARSET:
        return check_charset(ctx, desc, f, e);
    case CK_TIME_SETTINGS:
        return check_time_settings(ctx, desc, f, e);
    case CK_RECURRENCE:
        return check_recurrence(ctx, desc, f, e);
    case CK_DURATION_PARTS:
        return check_duration_parts(ctx, desc, f, e);
    default:
        // Codes outside the dispatch table end the evaluation; the list holds.
        return Verdict::EndList;
    }
}

// Restores what a list changes in its frame and context, however it ends.
class ListScope {
public:
    // absentResult is cleared at EXCEPT links and operations may move the current frame; both are
    // put back when the list returns.
    ListScope(AsnContext *ctx, PathFrame *f) : ctx_(ctx), f_(f), absent_(f->absentResult), frame_(ctx->currentFrame) {}
    ~ListScope() {
        f_->absentResult = absent_;
        ctx_->currentFrame = frame_;
    }
    ListScope(const ListScope &) = delete;
    ListScope &operator=(const ListScope &) = delete;

private:
    AsnContext *ctx_;
    PathFrame *f_;
    uint8_t absent_;
    PathFrame *frame_;
};

}  // namespace

}  // namespace ck

using namespace ck;

extern "C" int run_constraint_list(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t start, int mode) {
    uint32_t index = skip_notes(ctx, start);
    // The deferred pass starts at the list's relation entry; a list without one holds at once,
    // evaluating nothing.
    if (mode == 1) {
        // The deferred pass evaluates from the relation entry on.
        while (entry_at(ctx, index).op != CK_RELATION) {
            if (entry_at(ctx, index).link == LINK_END) return 0;
            ++index;
        }
    }
    ListScope scope(ctx, f);
    LinkAlgebra algebra;
    unsigned prev = 0;
    for (;; ++index) {
        const ConstraintEntry &e = entry_at(ctx, index);
        unsigned cur = LinkAlgebra::normal(e.link);
        // From the first entry linked by EXCEPT on, the frame's absentResult is 0, so in a lenient
        // state an absent value fails the operations that read it.
        if (cur > 2) f->absentResult = 0;
        // A NOP entry is not evaluated, but its link still becomes prev.
        if (e.op != CK_NOP) {
            Verdict v = evaluate(ctx, desc, f, index, mode);
            if (v == Verdict::EndList) return 0;
            // Example: for A AND B with A failing, cur 1 and prev 0 set fail at A, so B is never
            // evaluated; for A OR B with A failing and B holding, A sets nothing and B holds with
            // prev 2, so the list holds.
            algebra.combine(v == Verdict::Holds, cur, prev);
            if (algebra.fail) {
                // A nested list only reports failure to its operation; at top level the last
                // operation's message is raised, the single-value message when none was left.
                if (ctx->ckNested) return 1;
                int message = ctx->ckError ? static_cast<int>(ctx->ckError) : MSG_CK_SINGLE_VALUE;
                raise(ctx, message, ctx->ckDetail);
            }
        }
        // Link 0 marks the last entry; reaching it without a failure means the list holds.
        if (cur == 0) return 0;
        prev = cur;
    }
}
