// Value range, size and single-value constraints: the operations that carry
// most constraints of the schema table.
#include "checker.h"

namespace ck {

namespace {

// Bytes of a field of `width` by the one width rule.
unsigned field_bytes(unsigned width) {
    // Maps a width to the whole bytes a field of that width takes: 0 or 1 gives 1, 2 or 3 gives 2,
    // 4 to 7 gives 4, and anything from 8 up gives 8.
    return width < 2 ? 1 : width < 4 ? 2 : width < 8 ? 4 : 8;
}

// Size bounds are as wide as the type's count field; types without one
// (texts, lists) have 32-bit bounds.
unsigned size_bound_width(const AsnTypeDesc *desc) {
    // A zero lengthWidth means the type has no count field, so its bounds are read as 4-byte
    // fields.
    return desc->lengthWidth ? desc->lengthWidth : 4;
}

bool signed_kind(uint32_t kind) {
    // Only these two kinds read their values with sign extension; every other numeric kind is read
    // as unsigned.
    return kind == KIND_INTEGER || kind == KIND_ENUMERATED_SIGNED;
}

uint64_t read_number(const void *field, unsigned width, bool isSigned) {
    // Both branches return 64 raw bits. A signed value keeps its two's-complement pattern, so
    // compare_mixed can cast it back to int64_t and recover the sign.
    return isSigned ? static_cast<uint64_t>(asn_read_native_int(field, width)) : asn_read_uint(field, width);
}

// Compares two numbers that may each be signed or unsigned.
int compare_mixed(uint64_t a, bool aSigned, uint64_t b, bool bSigned) {
    // A number counts as negative only if it was read signed and its top bit is set. An unsigned
    // 0xFFFFFFFFFFFFFFFF is therefore the largest value, not -1.
    bool aNegative = aSigned && static_cast<int64_t>(a) < 0;
    bool bNegative = bSigned && static_cast<int64_t>(b) < 0;
    // Opposite signs settle the order without comparing magnitudes. For example, a signed -1
    // against an unsigned 5 gives -1 here.
    if (aNegative != bNegative) return aNegative ? -1 : 1;
    // When both are negative they are compared as int64_t. Comparing them as uint64_t gives the
    // same order for two negatives, but the signed form states the intent.
    if (aNegative)
        return static_cast<int64_t>(a) < static_cast<int64_t>(b) ? -1
                                                                 : static_cast<int64_t>(a) > static_cast<int64_t>(b);
    // Both values are non-negative here, so the unsigned comparison is exact. The result is always
    // -1, 0 or 1.
    return a < b ? -1 : a > b;
}

// Whether a comparison against the lower and the upper bound is inside,
// with the open bounds of ops 29-31.
bool inside(int againstLower, int againstUpper, uint8_t op) {
    // An open bound excludes equality. With CK_RANGE_LOW_OPEN, a value equal to the lower bound
    // has againstLower 0, so the value is outside.
    bool lowOpen = op == CK_RANGE_LOW_OPEN || op == CK_RANGE_OPEN;
    bool highOpen = op == CK_RANGE_HIGH_OPEN || op == CK_RANGE_OPEN;
    return (lowOpen ? againstLower > 0 : againstLower >= 0) && (highOpen ? againstUpper < 0 : againstUpper <= 0);
}

// The value's own width and sign come from desc, while the bounds take their width and sign from
// bound_type. This lets an unsigned value be checked against signed bounds.
bool number_in_range(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *value, const ConstraintEntry &e) {
    const AsnTypeDesc *bt = bound_type(ctx, desc);
    bool valueSigned = desc->kind == KIND_INTEGER;
    uint64_t number = read_number(value, desc->lengthWidth, valueSigned);
    // The number is recorded for the error message before the comparison, so a failing verdict can
    // report it.
    leave_number(ctx, valueSigned ? MSG_CK_RANGE_SIGNED : MSG_CK_RANGE_UNSIGNED, static_cast<int64_t>(number));
    bool boundSigned = signed_kind(bt->kind);
    auto *bounds = static_cast<const unsigned char *>(e.arg.data);
    uint64_t lower = read_number(bounds, bt->lengthWidth, boundSigned);
    // The upper bound directly follows the lower bound. With a bound width of 2, the lower bound
    // sits at byte 0 and the upper bound at byte 2.
    uint64_t upper = read_number(bounds + field_bytes(bt->lengthWidth), bt->lengthWidth, boundSigned);
    return inside(compare_mixed(number, valueSigned, lower, boundSigned),
                  compare_mixed(number, valueSigned, upper, boundSigned), e.op);
}

// A decimal REAL text against its two text bounds.
bool real_text_in_range(AsnContext *ctx, const char *text, const ConstraintEntry &e) {
    // A null text is treated as the empty string, so strlen and the comparison always get a valid
    // string.
    if (!text) text = "";
    leave_text(ctx, MSG_CK_RANGE_REAL_TEXT, text, std::strlen(text));
    auto *bounds = static_cast<const unsigned char *>(e.arg.data);
    auto *lower = static_cast<const char *>(read_pointer(bounds));
    // The two bounds are stored as two consecutive pointers to text.
    auto *upper = static_cast<const char *>(read_pointer(bounds + sizeof(void *)));
    auto order = [&](const char *bound) {
        int r = asn_compare_real_text(text, bound);
        // A result of 4 from asn_compare_real_text raises an error with ctx->ckText. Results 2 and
        // 3 mean below and above the bound; any other result counts as equal.
        if (r == 4) raise(ctx, MSG_CK_RANGE_REAL_TEXT, ctx->ckText);
        return r == 2 ? -1 : r == 3 ? 1 : 0;
    };
    return inside(order(lower), order(upper), e.op);
}

// --- size ----------------------------------------------------------------------------

// The size of a value, computed once per size list.
struct Size {
    // Set once compute_size has run, so later entries linked by 4 can reuse the value.
    // compute_size clears it again for kinds that have no size.
    bool known = false;
    bool absent = false;  // NULL value in lenient mode
    uint64_t value = 0;
    // Character and count-field strings report a size message. Arrays and lists switch this to an
    // element-count message.
    int message = MSG_CK_SIZE;
};

uint64_t text_size(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *bytes, uint32_t length) {
    // For any type other than lookup index 12, and for an empty value, the size is the unit count
    // exactly as stored.
    if (desc->lookupIndex != 12 || length == 0) return length;
    // UTF8String: characters, counted within the value; a malformed or
    // truncated sequence is refused.
    uint32_t n = asn_utf8_count(bytes, length);
    // asn_utf8_count returns 0 for a non-empty input only when it refuses the bytes, so 0 here
    // means a refused value, not an empty one.
    if (n == 0) raise_number(ctx, MSG_CK_UTF8, 0);
    return n;
}

void compute_size(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, Size *size) {
    size->known = true;
    uint32_t kind = desc->kind;
    // Character kinds get their bytes through characters_of. When it returns false the value is
    // absent, and its verdict is not used for sizing.
    if (kind == KIND_CHAR_STRING || kind == KIND_CHAR_INLINE || kind == KIND_CHAR_STRING_COUNTED) {
        Characters chars;
        bool verdict;
        if (!characters_of(ctx, desc, f, &chars, &verdict)) {
            size->absent = true;
            return;
        }
        size->value = text_size(ctx, desc, chars.data, chars.count);
        return;
    }
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    if (absent) {
        size->absent = true;
        return;
    }
    switch (kind) {
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
    case KIND_OCTET_STRING:
    case KIND_OCTET_STRING_INLINE:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
        // For these string kinds, the size is the count field held in the first lengthWidth bytes
        // of the value.
        size->value = asn_read_uint(value, desc->lengthWidth);
        return;
    default:
        break;
    }
    size->message = MSG_CK_ELEMENTS;
    if (is_array_kind(kind))
        size->value = asn_read_uint(value, desc->lengthWidth);
    else if (is_list_kind(kind))
        size->value = list_length(ctx, desc, value);
    else
        size->known = false;  // kinds without a size
}

bool named_bit_string(const AsnTypeDesc *desc) {
    // Only a bit string whose desc->first is nonzero gets the shortened lower bound in
    // size_entry_holds.
    return (desc->kind == KIND_BIT_STRING || desc->kind == KIND_BIT_STRING_INLINE) && desc->first != 0;
}

// The size as a value of a contained type, checked against that type's list.
bool size_in_contained(AsnContext *ctx, PathFrame *f, uint64_t size, uint32_t typeIndex) {
    const AsnTypeDesc *contained = type_at(ctx, typeIndex);
    unsigned width = contained->lengthWidth;
    // A size too large for the contained type's field fails at once. For example, 70000 against a
    // 2-byte type is refused before any list runs.
    if ((width == 2 && size > 0xFFFF) || (width == 4 && size > 0xFFFFFFFFu)) return false;
    // An unconstrained contained type accepts every size that fits its width.
    if (!(contained->descFlags & DESC_CONSTRAINED)) return true;
    unsigned char temporary[8] = {};
    // The size is copied into a zeroed 8-byte buffer using 2, 4 or 8 bytes. Widths other than 2
    // and 4 copy all 8 bytes.
    std::memcpy(temporary, &size, width == 2 ? 2 : width == 4 ? 4 : 8);
    void *pointer = temporary;
    // The frame and the message fields are saved here because the nested run overwrites them.
    // After the run, the outer check still reports the size, not the contained value.
    void *savedBase = f->base;
    uint32_t savedOffset = f->offset, savedSize = f->size, savedError = ctx->ckError;
    int64_t savedNumber = ctx->ckNumber;
    const void *savedDetail = ctx->ckDetail;
    // A pointer-held type expects its frame to hold a pointer, so the frame points at `pointer`,
    // which in turn points at the temporary buffer.
    f->base = held_by_pointer(contained) ? static_cast<void *>(&pointer) : static_cast<void *>(temporary);
    f->offset = 0;
    f->size = held_by_pointer(contained) ? sizeof pointer : contained->size;
    int r;
    {
        SavedCheckState saved(ctx);
        // The nested list runs with ckNested set and mode 0. SavedCheckState restores the rest of
        // the check state when this block ends.
        ctx->ckNested = 1;
        ctx->ckMode = 0;
        r = run_constraint_list(ctx, contained, f, contained->constraintIndex, 0);
    }
    f->base = savedBase;
    f->offset = savedOffset;
    f->size = savedSize;
    ctx->ckError = savedError;
    ctx->ckNumber = savedNumber;
    ctx->ckDetail = savedDetail;
    // A zero result from run_constraint_list means the contained list held.
    return r == 0;
}

uint32_t follow_references(const AsnContext *ctx, uint32_t index) {
    while (entry_at(ctx, index).op == CK_REF) index = entry_at(ctx, index).arg.index;
    return index;
}

bool size_list_holds(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t start, Size *size);

// One entry of a size list against the value's size.
bool size_entry_holds(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t index, Size *size) {
    const ConstraintEntry &e = entry_at(ctx, index);
    switch (e.op) {
    case CK_REF:
        // A reference is evaluated as a whole list. It shares the same Size, so a size already
        // computed is reused.
        return size_list_holds(ctx, desc, f, follow_references(ctx, index), size);
    case CK_SINGLE_VALUE:
    case CK_RANGE:
    case CK_RANGE_LOW_OPEN:
    case CK_RANGE_HIGH_OPEN:
    case CK_RANGE_OPEN: {
        // An entry linked by 4 takes the size computed for the one before it.
        if (!size->known || e.link != 4) compute_size(ctx, desc, f, size);
        // An absent value takes the frame's absentResult as its verdict.
        if (size->absent) return f->absentResult != 0;
        if (!size->known) return true;
        leave_number(ctx, size->message, static_cast<int64_t>(size->value));
        unsigned width = size_bound_width(desc);
        auto *bounds = static_cast<const unsigned char *>(e.arg.data);
        uint64_t lower = asn_read_uint(bounds, width);
        // A single value is checked as an inclusive range whose lower and upper bounds are the
        // same stored number.
        uint64_t upper = e.op == CK_SINGLE_VALUE ? lower : asn_read_uint(bounds + field_bytes(width), width);
        int againstLower = compare_mixed(size->value, false, lower, false);
        // A named-bit list may be shorter than its lower bound.
        if (againstLower < 0 && named_bit_string(desc)) againstLower = 0;
        // Example: a size of 3 with bounds 1 and 5 under CK_RANGE gives -1 against the upper bound
        // and 1 against the lower bound, so the entry holds.
        return inside(againstLower, compare_mixed(size->value, false, upper, false),
                      e.op == CK_SINGLE_VALUE ? uint8_t{CK_RANGE} : e.op);
    }
    case CK_CONTAINED_TYPE:
        // Unlike the range entries, this case computes the size only when no size is known yet.
        if (!size->known) compute_size(ctx, desc, f, size);
        if (size->absent) return f->absentResult != 0;
        leave_number(ctx, size->message, static_cast<int64_t>(size->value));
        // The contained type's constraint list judges the size as if it were a value of that type.
        return size_in_contained(ctx, f, size->value, e.arg.index);
    default:
        // Other ops do not constrain size, so they hold.
        return true;
    }
}

bool piece_list_kind(uint32_t kind) {
    // Kinds 31 through 44 are the ones whose size lists are not evaluated per entry in mode 2.
    return kind >= 31 && kind <= 44;
}

bool size_list_holds(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, uint32_t start, Size *size) {
    const ConstraintEntry &head = entry_at(ctx, start);
    if (head.op == CK_EXTENSIBLE) {
        // Outside strict mode, an extensible size list always holds.
        if (!strict(ctx)) return true;
        // The low 16 bits give the root list and the high 16 bits give the additions list. For
        // example, 0x00050002 means root at entry 2 and additions at entry 5, and an additions
        // index of 0 means there are none.
        if (size_list_holds(ctx, desc, f, head.arg.index & 0xFFFF, size)) return true;
        uint32_t additions = head.arg.index >> 16;
        return additions && size_list_holds(ctx, desc, f, additions, size);
    }
    bool pieces = ctx->ckMode == 2 && piece_list_kind(bound_type(ctx, desc)->kind);
    LinkAlgebra algebra;
    algebra.sizeList = true;
    unsigned prev = 0;
    // Entries are consecutive, and each link joins an entry to the next one. A link that
    // normalises to 0 ends the list, after LinkAlgebra has combined that last entry.
    for (uint32_t index = start;; ++index) {
        const ConstraintEntry &e = entry_at(ctx, index);
        unsigned cur = LinkAlgebra::normal(e.link);
        // In piece mode no sizes are computed: the first entry holds, and any later entry holds
        // only if the previous link is below 3.
        bool holds = pieces ? (index == start || prev < 3) : size_entry_holds(ctx, desc, f, index, size);
        algebra.combine(holds, cur, prev);
        if (algebra.fail) return false;
        if (cur == 0) return true;
        prev = cur;
    }
}

// --- single value ------------------------------------------------------------------------

const unsigned char *stored_value(const AsnTypeDesc *desc, const ConstraintEntry &e) {
    auto *stored = static_cast<const unsigned char *>(e.arg.data);
    // For pointer-held types, arg.data holds a pointer to the stored value rather than the value
    // itself.
    return held_by_pointer(desc) ? static_cast<const unsigned char *>(read_pointer(stored)) : stored;
}

bool same_characters(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, const unsigned char *value,
                     const unsigned char *stored) {
    Characters mine, theirs;
    bool verdict;
    // If the live value yields no characters, characters_of's own verdict decides the result.
    if (!characters_of(ctx, desc, f, &mine, &verdict)) return verdict;
    PathFrame storedFrame{};
    storedFrame.base = const_cast<unsigned char *>(stored);
    AsnTypeDesc inlineView = *desc;
    // The stored constant is held inline, so DESC_POINTER is cleared on a local copy of the
    // descriptor before its characters are read.
    inlineView.descFlags &= static_cast<uint16_t>(~DESC_POINTER);
    if (!characters_of(ctx, &inlineView, &storedFrame, &theirs, &verdict)) return false;
    // Only single-byte text is recorded as text in the message. Wider units report just the
    // single-value message.
    if (mine.unit == 1) {
        const char *text = reinterpret_cast<const char *>(mine.data);
        leave_text(ctx, MSG_CK_SINGLE_TEXT, text ? text : "", mine.count);
    } else {
        ctx->ckError = MSG_CK_SINGLE_VALUE;
        ctx->ckDetail = nullptr;
    }
    // Fixed-length characters compare all desc->bound bytes of the field.
    if (desc->kind == KIND_CHAR_FIXED) return std::memcmp(value, stored, static_cast<size_t>(desc->bound)) == 0;
    // Counts must match first, and the byte count is count times unit. For example, 3 two-byte
    // units compare 6 bytes, and empty values compare equal without calling memcmp.
    return mine.count == theirs.count &&
           (mine.count == 0 || std::memcmp(mine.data, theirs.data, size_t{mine.count} * mine.unit) == 0);
}

bool equals_stored(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, const unsigned char *value,
                   const ConstraintEntry &e) {
    const unsigned char *stored = stored_value(desc, e);
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_ENUMERATED_SIGNED:
    case KIND_UNSIGNED:
    case KIND_ENUMERATED: {
        bool isSigned = signed_kind(desc->kind);
        uint64_t number = read_number(value, desc->lengthWidth, isSigned);
        leave_number(ctx, isSigned ? MSG_CK_SINGLE_SIGNED : MSG_CK_SINGLE_UNSIGNED, static_cast<int64_t>(number));
        // The stored constant is read with the same width and sign as the value, so the comparison
        // is of like-typed numbers.
        return number == read_number(stored, desc->lengthWidth, isSigned);
    }
    case KIND_BOOLEAN:
        leave_number(ctx, MSG_CK_SINGLE_SIGNED, value[0]);
        // Only the first byte takes part in the comparison.
        return value[0] == stored[0];
    case KIND_REAL: {
        ctx->ckError = MSG_CK_SINGLE_REAL;
        ctx->ckDetail = value;
        auto hook = ctx->state ? ctx->state->realHook : nullptr;
        // The last argument, 0, requests equality; check_range passes 1 for a range. Without a
        // hook, REAL never matches.
        return hook && hook(ctx, value, stored, desc->lengthWidth, desc->lengthWidth, 0) != 0;
    }
    case KIND_REAL_TEXT: {
        const char *text = reinterpret_cast<const char *>(value);
        leave_text(ctx, MSG_CK_SINGLE_REAL_TEXT, text, std::strlen(text));
        int r = asn_compare_real_text(text, reinterpret_cast<const char *>(stored));
        if (r == 4) raise(ctx, MSG_CK_SINGLE_REAL_TEXT, ctx->ckText);
        // Only an exact result of 0 counts as equal, and a result of 4 raises.
        return r == 0;
    }
    case KIND_CHAR_FIXED:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
        return same_characters(ctx, desc, f, value, stored);
    case KIND_TIME_TEXT: {
        const char *text = reinterpret_cast<const char *>(value);
        leave_text(ctx, MSG_CK_SINGLE_TEXT, text, std::strlen(text));
        return time_texts_equal(ctx, text, reinterpret_cast<const char *>(stored));
    }
    case KIND_BIT_MASK:
    case KIND_BIT_STRING_FIXED:
    case KIND_BIT_STRING:
    case KIND_BIT_STRING_INLINE:
    case KIND_OCTET_STRING:
    case KIND_OCTET_STRING_INLINE:
    // Values that hold pointers compare what they point at, not the pointers.
    case KIND_OBJECT_IDENTIFIER:
    case KIND_RELATIVE_OID:
    case KIND_HUGE_INTEGER:
    case KIND_ANY:
    case KIND_OID_ARCS_POINTER:
        ctx->ckError = MSG_CK_SINGLE_VALUE;
        ctx->ckDetail = nullptr;
        return asn_values_equal(value, stored, desc, ctx, false);
    case KIND_SET:
    case KIND_SEQUENCE:
    case KIND_SET_VARIANT:
    case KIND_SEQUENCE_VARIANT:
    case KIND_CHOICE:
    case KIND_SET_OF_ARRAY:
    case KIND_SET_OF:
    case KIND_SET_OF_POINTER:
    case KIND_SEQUENCE_OF_ARRAY:
    case KIND_SEQUENCE_OF:
    case KIND_SEQUENCE_OF_POINTER:
    case KIND_SET_OF_DLIST:
    case KIND_SEQUENCE_OF_DLIST:
    case KIND_SET_OF_HEADED:
    case KIND_SEQUENCE_OF_HEADED:
    case KIND_OPEN_TYPE:
    case KIND_OPEN_CONTAINED:
    case KIND_OPEN_CONTAINED_ALT:
        ctx->ckError = MSG_CK_SINGLE_VALUE;
        ctx->ckDetail = nullptr;
        // Constructed values are compared by asn_compare_values from the frame's field against
        // arg.data, and 0 means equal.
        return asn_compare_values(ctx, desc, field_of(f), e.arg.data) == 0;
    default:
        ctx->ckError = MSG_CK_SINGLE_VALUE;
        ctx->ckDetail = nullptr;
        // Any other kind compares the full desc->size bytes of the field.
        return std::memcmp(value, stored, desc->size) == 0;
    }
}

}  // namespace

Verdict check_range(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    // An absent value is not read; the frame's absentResult decides.
    if (absent) return verdict(f->absentResult != 0);
    switch (desc->kind) {
    case KIND_INTEGER:
    case KIND_UNSIGNED:
        return verdict(number_in_range(ctx, desc, value, e));
    case KIND_REAL: {
        ctx->ckError = MSG_CK_RANGE_REAL;
        ctx->ckDetail = value;
        auto hook = ctx->state ? ctx->state->realHook : nullptr;
        const AsnTypeDesc *bt = bound_type(ctx, desc);
        return verdict(hook && hook(ctx, value, e.arg.data, desc->lengthWidth, bt->lengthWidth, 1) != 0);
    }
    case KIND_REAL_TEXT:
        return verdict(real_text_in_range(ctx, reinterpret_cast<const char *>(value), e));
    case KIND_TIME_TEXT:
        return verdict(time_range_holds(ctx, reinterpret_cast<const char *>(value), e.arg.data, sizeof(void *), e.op));
    // Kinds not listed here, including both ENUMERATED kinds, are not range-checked and always
    // hold.
    default:
        return Verdict::Holds;
    }
}

Verdict check_size(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    // A fresh Size per call makes the first entry of the list compute the size.
    Size size;
    return verdict(size_list_holds(ctx, desc, f, e.arg.index, &size));
}

Verdict check_single_value(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    if (absent) return verdict(f->absentResult != 0);
    return verdict(equals_stored(ctx, desc, f, value, e));
}

}  // namespace ck
