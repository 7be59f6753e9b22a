// How the checker reaches a value: through the path frame that addresses
// it, through the pointer of a type held by pointer, the characters of a
// string and the nodes of a list; and how it leaves its messages.
#include <algorithm>

#include "checker.h"

namespace ck {

namespace {

// Texts longer than this are cut to 20 characters, then marked with the three-dot continuation.
constexpr size_t kTextDetail = 20;
const char kContinuationMark[4] = "...";

}  // namespace

// Reports through asn_raise_via, then always throws, so no call to raise returns normally.
void raise(AsnContext *ctx, int messageId, const void *detail) {
    asn_raise_via(ctx, messageId, detail);
    // A raise that lets the call go on (report mode) still ends the check.
    throw AsnLeave{asn_message(messageId)->returnCode, false};
}

// The number is stored in the context so the detail pointer stays valid after the throw.
void raise_number(AsnContext *ctx, int messageId, int64_t number) {
    ctx->ckNumber = number;
    raise(ctx, messageId, &ctx->ckNumber);
}

// Records a message without throwing. ckText needs room for 20 characters plus the four bytes of
// the mark, NUL included. For example, a 30-character text is saved as its first 20 characters
// followed by "...".
void leave_text(AsnContext *ctx, int messageId, const char *text, size_t length) {
    size_t n = std::min(length, kTextDetail);
    if (n) std::memcpy(ctx->ckText, text, n);
    ctx->ckText[n] = 0;
    if (length > kTextDetail) std::memcpy(ctx->ckText + n, kContinuationMark, sizeof kContinuationMark);
    ctx->ckError = static_cast<uint32_t>(messageId);
    ctx->ckDetail = ctx->ckText;
}

// A value held inline is its field. A value held by pointer is what the field points to. A null
// pointer raises unless the context is lenient; when lenient, it is returned as absent with a null
// result.
const unsigned char *value_of(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, bool *absent) {
    const unsigned char *field = field_of(f);
    *absent = false;
    if (!held_by_pointer(desc)) return field;
    auto *value = static_cast<const unsigned char *>(read_pointer(field));
    if (value) return value;
    if (!lenient(ctx)) raise_number(ctx, MSG_NULL_VALUE, 0);
    *absent = true;
    return nullptr;
}

// In mode 2, with a base index inside the type table, the type at ckBase replaces the given type.
const AsnTypeDesc *bound_type(const AsnContext *ctx, const AsnTypeDesc *desc) {
    if (ctx->ckMode == 2 && ctx->ckBase < ctx->specTable->typeCount) return type_at(ctx, ctx->ckBase);
    return desc;
}

// Returns false when the value is absent, with verdict set from the frame's absentResult.
// Otherwise it returns true with out describing the characters.
bool characters_of(AsnContext *ctx, const AsnTypeDesc *desc, const PathFrame *f, Characters *out, bool *verdict) {
    bool absent;
    const unsigned char *value = value_of(ctx, desc, f, &absent);
    if (absent) {
        *verdict = f->absentResult != 0;
        return false;
    }
    *out = {};
    switch (desc->kind) {
    case KIND_CHAR_STRING: {
        // Inline texts stop at their capacity even without a NUL.
        size_t room = held_by_pointer(desc) || desc->bound <= 0 ? SIZE_MAX : static_cast<size_t>(desc->bound);
        const char *text = reinterpret_cast<const char *>(value);
        out->data = value;
        out->count = static_cast<uint32_t>(room == SIZE_MAX ? std::strlen(text) : strnlen(text, room));
        return true;
    }
    case KIND_CHAR_FIXED: {
        // Fixed strings are measured from their bound, with trailing spaces and NULs dropped. For
        // example, a bound of 8 holding "AB" and six spaces gives 2.
        uint32_t n = desc->bound > 0 ? static_cast<uint32_t>(desc->bound) : 0;
        while (n && (value[n - 1] == ' ' || value[n - 1] == 0)) --n;
        out->data = value;
        out->count = n;
        return true;
    }
    case KIND_CHAR_INLINE:
        out->data = value + desc->dataOffset;
        // The character count is read from a prefix of lengthWidth bytes. The characters start at
        // dataOffset.
        out->count = static_cast<uint32_t>(asn_read_uint(value, desc->lengthWidth));
        return true;
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
        // Each character takes 2 bytes in BMP strings, 4 in universal strings and 1 otherwise. The
        // count comes from the prefix, and the data pointer is stored at dataOffset.
        out->unit = desc->kind == KIND_BMP_STRING ? 2 : desc->kind == KIND_UNIVERSAL_STRING ? 4 : 1;
        out->count = static_cast<uint32_t>(asn_read_uint(value, desc->lengthWidth));
        out->data = static_cast<const unsigned char *>(read_pointer(value + desc->dataOffset));
        // A non-zero count with a null data pointer is treated as an absent value.
        if (out->count && !out->data) {
            if (!lenient(ctx)) raise_number(ctx, MSG_NULL_VALUE, 0);
            *verdict = f->absentResult != 0;
            return false;
        }
        return true;
    default:
        return true;
    }
}

bool is_list_kind(uint32_t kind) {
    return kind == KIND_SET_OF || kind == KIND_SEQUENCE_OF || kind == KIND_SET_OF_DLIST ||
           kind == KIND_SEQUENCE_OF_DLIST || kind == KIND_SET_OF_HEADED || kind == KIND_SEQUENCE_OF_HEADED;
}

bool is_array_kind(uint32_t kind) {
    return kind == KIND_SET_OF_ARRAY || kind == KIND_SET_OF_POINTER || kind == KIND_SEQUENCE_OF_ARRAY ||
           kind == KIND_SEQUENCE_OF_POINTER;
}

const unsigned char *list_first(const AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *field) {
    // Headed lists keep their first node pointer at the offset in layout word 6, or at offset 0
    // when no layout is set.
    if (desc->kind == KIND_SET_OF_HEADED || desc->kind == KIND_SEQUENCE_OF_HEADED) {
        const AsnListLayout *layout = ctx->state ? ctx->state->listLayout : nullptr;
        return static_cast<const unsigned char *>(read_pointer(field + (layout ? layout->words[6] : 0)));
    }
    return static_cast<const unsigned char *>(read_pointer(field));
}

// Counts the nodes by reading each node's first word as the pointer to the next node, until a null
// is found. An empty list gives 0.
uint32_t list_length(const AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *field) {
    uint32_t n = 0;
    for (const unsigned char *node = list_first(ctx, desc, field); node;
         node = static_cast<const unsigned char *>(read_pointer(node)))
        ++n;
    return n;
}

// A child frame inherits its parent's context. A frame with no parent has a null context.
PathFrame child_frame(PathFrame *parent, void *base, uint32_t offset, uint32_t size) {
    PathFrame f{};
    f.parent = parent;
    f.ctx = parent ? parent->ctx : nullptr;
    f.base = base;
    f.offset = offset;
    f.size = size;
    // An absent value in a child frame holds by default.
    f.absentResult = 1;
    return f;
}

}  // namespace ck
