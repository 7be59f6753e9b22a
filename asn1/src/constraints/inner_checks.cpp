// Inner subtyping: one constraint list for every element of a collection
// (WITH COMPONENT), presence and value requirements for the components of
// a SEQUENCE, SET or CHOICE (WITH COMPONENTS).
#include "checker.h"

namespace ck {

namespace {

// One entry of a WITH COMPONENTS list: the presence requirement, flags (INNER_CONSTRAINED,
// INNER_LAST), the component's index in the whole components table and the start of the list to
// run on its value.
struct InnerEntry {
    uint8_t presence;
    uint8_t flags;
    uint16_t component;
    uint16_t constraint;
};

InnerEntry inner_entry(const AsnContext *ctx, uint32_t index) {
    // Entries are packed INNER_ENTRY_SIZE bytes apart; the 16-bit fields are copied out with
    // memcpy whatever their alignment and read in host byte order.
    auto *p = static_cast<const unsigned char *>(ctx->specTable->innerSubtypes) + size_t{index} * INNER_ENTRY_SIZE;
    InnerEntry e;
    e.presence = p[0];
    e.flags = p[1];
    std::memcpy(&e.component, p + 2, 2);
    std::memcpy(&e.constraint, p + 4, 2);
    return e;
}

const char *component_name(const AsnContext *ctx, const AsnComponent &comp) {
    if (!(comp.compFlags & COMP_NAMED)) return nullptr;
    return static_cast<const char *>(ctx->specTable->values[comp.nameIndex].pointer);
}

// Names the component on the frame for the message and clears the detail; returning false lets
// callers return it directly.
bool fail_presence(AsnContext *ctx, PathFrame *inner, const AsnComponent &comp, int messageId) {
    inner->componentName = component_name(ctx, comp);
    ctx->ckError = static_cast<uint32_t>(messageId);
    ctx->ckDetail = nullptr;
    return false;
}

// Runs a list nested on the field at record + offset.
bool nested_holds(AsnContext *ctx, PathFrame *inner, const AsnTypeDesc *type, void *record, uint32_t offset,
                  uint32_t start) {
    void *savedBase = inner->base;
    uint32_t savedOffset = inner->offset, savedSize = inner->size;
    // The frame addresses the component for this run, as wide as a pointer for a type held through
    // one; base, offset and size are put back afterwards, componentName is not.
    inner->base = record;
    inner->offset = offset;
    inner->size = held_by_pointer(type) ? sizeof(void *) : type->size;
    int r;
    {
        SavedCheckState saved(ctx);
        // Nested so a failure returns instead of raising; ckMode 0 makes an OwnFrame in that list
        // build its own child frame rather than take this one.
        ctx->ckNested = 1;
        ctx->ckMode = 0;
        r = run_constraint_list(ctx, type, inner, start, 0);
    }
    inner->base = savedBase;
    inner->offset = savedOffset;
    inner->size = savedSize;
    return r == 0;
}

bool optional(const AsnComponent &comp) {
    return comp.compFlags & (COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP);
}

bool record_holds(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *inner, const unsigned char *record,
                  uint32_t first, bool full) {
    const AsnComponent *comps = ctx->specTable->components;
    uint32_t next = desc->first;  // the next component in declaration order (full form)
    uint32_t end = desc->first + desc->count;
    // Full form: every optional component the list skips must be absent, checked in declaration
    // order from next. For components 10 to 14 with entries naming 11 and 13, component 10 is
    // checked before 11, 12 before 13, and 14 after the last entry.
    auto unnamed_absent = [&](uint32_t upTo) {
        for (; next < upTo && next < end; ++next)
            if (optional(comps[next]) && asn_component_present(desc, &comps[next], record))
                return fail_presence(ctx, inner, comps[next], MSG_CK_MUST_BE_ABSENT);
        return true;
    };
    for (uint32_t index = first;; ++index) {
        InnerEntry e = inner_entry(ctx, index);
        const AsnComponent &comp = comps[e.component];
        if (full) {
            if (!unnamed_absent(e.component)) return false;
            next = e.component + 1u;
        }
        bool present = asn_component_present(desc, &comp, record);
        if (e.presence == PRESENCE_ABSENT && present) return fail_presence(ctx, inner, comp, MSG_CK_MUST_BE_ABSENT);
        if (e.presence == PRESENCE_PRESENT && !present) return fail_presence(ctx, inner, comp, MSG_CK_MUST_BE_PRESENT);
        // The value list runs on present components, and also on absent ones when no presence is
        // required, where the nested operations meet the absent value.
        if ((present || e.presence == PRESENCE_NONE) && (e.flags & INNER_CONSTRAINED)) {
            inner->componentName = component_name(ctx, comp);
            if (!nested_holds(ctx, inner, type_at(ctx, comp.type), const_cast<unsigned char *>(record), comp.offset,
                              e.constraint))
                return false;
        }
        // Entries are taken in table order up to the one flagged INNER_LAST.
        if (e.flags & INNER_LAST) break;
    }
    return !full || unnamed_absent(end);
}

bool choice_holds(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *inner, const unsigned char *record,
                  uint32_t first, bool full) {
    // The selector at the record's start numbers the chosen alternative from 1; 0 or a number past
    // the count means none is chosen and the constraint holds. With first 40 and selector 3 the
    // chosen component is 42.
    uint64_t selector = asn_read_uint(record, desc->lengthWidth);
    if (selector == 0 || selector > desc->count) return true;
    uint32_t chosen = desc->first + static_cast<uint32_t>(selector) - 1;
    const AsnComponent &comp = ctx->specTable->components[chosen];
    for (uint32_t index = first;; ++index) {
        InnerEntry e = inner_entry(ctx, index);
        // Only the entry naming the chosen alternative matters; a PRESENT requirement needs no
        // check for it.
        if (e.component == chosen) {
            if (e.presence == PRESENCE_ABSENT) return fail_presence(ctx, inner, comp, MSG_CK_MUST_BE_ABSENT);
            if (!(e.flags & INNER_CONSTRAINED)) return true;
            inner->componentName = component_name(ctx, comp);
            // Every alternative's value lies at the record's dataOffset.
            return nested_holds(ctx, inner, type_at(ctx, comp.type), const_cast<unsigned char *>(record),
                                desc->dataOffset, e.constraint);
        }
        if (e.flags & INNER_LAST) break;
    }
    // An unnamed alternative must be absent in the full form, so having chosen it fails; the
    // partial form accepts it.
    return !full || fail_presence(ctx, inner, comp, MSG_CK_MUST_BE_ABSENT);
}

// The frame the operation works in: its own when the list was reached
// through a reference (ckMode 11), else one made here under f.
class OwnFrame {
public:
    // After run_reference (ckMode 11) f already is the operation's child frame; current_ is built
    // before the body fills local_, which works because it keeps local_'s address.
    OwnFrame(AsnContext *ctx, PathFrame *f) : current_(ctx, ctx->ckMode == 11 ? f : &local_) {
        if (ctx->ckMode == 11) {
            inner_ = f;
            return;
        }
        local_ = child_frame(f, f->base, f->offset, f->size);
        inner_ = &local_;
    }
    PathFrame *inner() const { return inner_; }
    PathFrame *outer() const { return inner_->parent; }

private:
    PathFrame local_{};
    PathFrame *inner_ = nullptr;
    CurrentFrame current_;
};

}  // namespace

bool with_components_hold(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *inner, const unsigned char *record,
                          uint32_t first, bool full) {
    const char *savedName = inner->componentName;
    bool holds = desc->kind == KIND_CHOICE ? choice_holds(ctx, desc, inner, record, first, full)
                                           : record_holds(ctx, desc, inner, record, first, full);
    // On failure the failing component's name stays on the frame for the message.
    if (holds) inner->componentName = savedName;
    return holds;
}

Verdict check_with_component(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    // Absent only in a lenient state, where the frame's absentResult gives the verdict.
    if (absent) return verdict(f->absentResult != 0);
    OwnFrame frames(ctx, f);
    PathFrame *inner = frames.inner();
    PathFrame *outer = frames.outer();
    // The element type comes from desc->first and the element stride from desc->count.
    const AsnTypeDesc *element = type_at(ctx, desc->first);
    uint32_t stride = desc->count;
    uint32_t number = 0;
    auto element_holds = [&](const unsigned char *at) {
        // Elements are numbered from 1 on the outer frame for the messages; with stride 16 the
        // third element starts at data + 32 and is numbered 3.
        ++number;
        if (outer) outer->elementNumber = static_cast<int32_t>(number);
        return nested_holds(ctx, inner, element, const_cast<unsigned char *>(at), 0, e.arg.index);
    };
    if (is_array_kind(desc->kind)) {
        uint64_t count = asn_read_uint(value, desc->lengthWidth);
        const unsigned char *data = value + desc->dataOffset;
        // Pointer kinds reach the element array through a pointer; a NULL array counts as no
        // elements.
        if (desc->kind == KIND_SET_OF_POINTER || desc->kind == KIND_SEQUENCE_OF_POINTER)
            data = static_cast<const unsigned char *>(read_pointer(data));
        if (!data) count = 0;
        for (uint64_t i = 0; i < count; ++i)
            if (!element_holds(data + i * stride)) return Verdict::Fails;
        return Verdict::Holds;
    }
    if (is_list_kind(desc->kind)) {
        // Each list node starts with the pointer to the next node and carries its element at
        // dataOffset.
        for (const unsigned char *node = list_first(ctx, desc, value); node;
             node = static_cast<const unsigned char *>(read_pointer(node)))
            if (!element_holds(node + desc->dataOffset)) return Verdict::Fails;
    }
    return Verdict::Holds;
}

Verdict check_with_components(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    if (absent) return verdict(f->absentResult != 0);
    // Only these kinds have components to constrain; any other kind holds.
    switch (desc->kind) {
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
    case KIND_CHOICE:
        break;
    default:
        return Verdict::Holds;
    }
    OwnFrame frames(ctx, f);
    return verdict(
        with_components_hold(ctx, desc, frames.inner(), value, e.arg.index, e.op == CK_WITH_COMPONENTS_FULL));
}

}  // namespace ck
