// Permitted alphabets (given ones and the built-in alphabets of the
// restricted string types) and patterns, over the characters of a string
// value in any of its forms.
#include <algorithm>
#include <memory>

#include "asn_memory.h"
#include "checker.h"

namespace ck {

namespace {

// Reported as the failing character when a byte sequence cannot be decoded, since a malformed
// sequence has no code point of its own.
constexpr uint32_t kMalformed = 63;  // '?': the detail of a malformed UTF-8 sequence

// A permitted alphabet: `count` sorted bytes, each read as an offset from `base` when characters
// are wider than one byte.
struct Alphabet {
    uint32_t base = 0;
    const unsigned char *bytes = nullptr;
    uint32_t count = 0;
};

constexpr unsigned char kNumeric[] = " 0123456789";
constexpr unsigned char kPrintable[] = " '()+,-./0123456789:=?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
static_assert(sizeof kNumeric - 1 == 11 && sizeof kPrintable - 1 == 74);

// The byte array must be sorted ascending for binary_search. The cast keeps only the low byte, so
// `x < 256` rejects wider values that would otherwise match by that byte: 0x141 truncates to 0x41
// and is found, but is refused.
bool in_list(const Alphabet &a, uint32_t x) {
    return std::binary_search(a.bytes, a.bytes + a.count, static_cast<unsigned char>(x)) && x < 256;
}

// The built-in alphabet of a string tag; false when the tag has none.
bool builtin_member(uint32_t stringTag, uint32_t c) {
    // Tag 18 allows only the space and digits of kNumeric, tag 19 only the kPrintable bytes, tag
    // 22 only values below 128, and tag 26 only 32 through 126. Both tables are in ascending byte
    // order for binary_search. Any other tag accepts every character.
    switch (stringTag) {
    case 18:
        return c < 256 && std::binary_search(kNumeric, kNumeric + 11, static_cast<unsigned char>(c));
    case 19:
        return c < 256 && std::binary_search(kPrintable, kPrintable + 74, static_cast<unsigned char>(c));
    case 22:
        return c < 128;
    case 26:
        return c >= 32 && c <= 126;
    default:
        return true;
    }
}

// Reads unit `i` in native byte order through memcpy, so the data needs no alignment. The index is
// widened to size_t before multiplying so large offsets do not wrap at 32 bits. Any width other
// than 2 or 4 reads a single byte.
uint32_t unit_at(const Characters &chars, uint32_t i) {
    const unsigned char *p = chars.data + size_t{i} * chars.unit;
    if (chars.unit == 2) {
        uint16_t u;
        std::memcpy(&u, p, 2);
        return u;
    }
    if (chars.unit == 4) {
        uint32_t u;
        std::memcpy(&u, p, 4);
        return u;
    }
    return *p;
}

// One UTF-8 sequence at p (at most `left` bytes): its length, 0 when malformed.
uint32_t utf8_decode(const unsigned char *p, uint32_t left, uint32_t *code) {
    // The count of leading one bits in the lead byte gives the sequence length. Exactly one (a
    // stray continuation byte) or more than six is rejected, as is a sequence longer than the
    // bytes left.
    unsigned lead = p[0];
    unsigned ones = 0;
    while (ones < 8 && (lead << ones & 0x80)) ++ones;
    if (ones == 1 || ones > 6) return 0;
    uint32_t n = ones == 0 ? 1 : ones;
    if (n > left) return 0;
    // Worked example: 0xC3 0xA9 has ones = 2, so the lead contributes 0xC3 & 0x1F = 0x03, and the
    // value is 0x03 << 6 | 0x29 = 0xE9.
    uint32_t value = ones == 0 ? lead : lead & (0x7Fu >> ones);
    for (uint32_t k = 1; k < n; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        value = value << 6 | (p[k] & 0x3F);
    }
    *code = value;
    return n;
}

// Walks the characters as code points (8-bit strings through UTF-8 when
// asked); `test` answers whether one holds. On failure ckNumber is the
// offending character.
template <class Test>
bool every_character(AsnContext *ctx, const Characters &chars, bool utf8, Test &&test) {
    // In the UTF-8 path `i` advances by each sequence's length, and a malformed sequence stops the
    // walk with kMalformed as the number. Otherwise each fixed-width unit is tested as it stands.
    if (chars.unit == 1 && utf8) {
        for (uint32_t i = 0; i < chars.count;) {
            uint32_t code;
            uint32_t n = utf8_decode(chars.data + i, chars.count - i, &code);
            if (n == 0) return fail_number(ctx, MSG_CK_ALPHABET, kMalformed);
            if (!test(code)) return fail_number(ctx, MSG_CK_ALPHABET, code);
            i += n;
        }
        return true;
    }
    for (uint32_t i = 0; i < chars.count; ++i) {
        uint32_t c = unit_at(chars, i);
        if (!test(c)) return fail_number(ctx, MSG_CK_ALPHABET, c);
    }
    return true;
}

// Raw units are tested without UTF-8 decoding, against the alphabet of the descriptor's
// lookupIndex tag.
bool builtin_holds(AsnContext *ctx, const AsnTypeDesc *desc, const Characters &chars) {
    return every_character(ctx, chars, false, [desc](uint32_t c) { return builtin_member(desc->lookupIndex, c); });
}

// There are two entry layouts. A CK_ALPHABET_SET entry carries its own base, count and bytes, and
// a negative count becomes an empty list. Any other entry is a 2-byte count followed by the bytes.
// Its base is read from the spec table only for wide characters when desc->first is nonzero, and
// stays 0 otherwise.
Alphabet alphabet_of(const AsnContext *ctx, const AsnTypeDesc *desc, const Characters &chars,
                     const ConstraintEntry &e) {
    Alphabet a;
    auto *data = static_cast<const unsigned char *>(e.arg.data);
    if (e.op == CK_ALPHABET_SET) {
        auto *set = static_cast<const CkAlphabetSet *>(e.arg.data);
        a.base = set->base;
        a.count = set->count > 0 ? static_cast<uint32_t>(set->count) : 0;
        a.bytes = set->bytes;
        return a;
    }
    uint16_t count;
    std::memcpy(&count, data, 2);
    a.count = count;
    a.bytes = data + 2;
    if (chars.unit > 1 && desc->first != 0) {
        const void *base = ctx->specTable->values[desc->first + 2].pointer;
        if (base) std::memcpy(&a.base, base, 4);
    }
    return a;
}

}  // namespace

bool has_builtin_alphabet(const AsnTypeDesc *desc) {
    uint32_t tag = desc->lookupIndex;
    return tag == 18 || tag == 19 || tag == 22 || tag == 26;
}

bool builtin_alphabet_holds(AsnContext *ctx, const AsnTypeDesc *desc, const Characters &chars) {
    return !has_builtin_alphabet(desc) || builtin_holds(ctx, desc, chars);
}

// A value that cannot be read yields the verdict characters_of chose for absence. The error and
// detail are set before testing so that a failure reports the character stored in ckNumber. An
// empty string holds without consulting either alphabet.
Verdict check_alphabet(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    Characters chars;
    bool absentVerdict;
    if (!characters_of(ctx, desc, f, &chars, &absentVerdict)) return verdict(absentVerdict);
    ctx->ckError = MSG_CK_ALPHABET;
    ctx->ckDetail = &ctx->ckNumber;
    if (chars.count == 0) return Verdict::Holds;
    Alphabet a = alphabet_of(ctx, desc, chars, e);
    // Only single-byte strings of tag 12 are decoded as UTF-8.
    bool utf8 = chars.unit == 1 && desc->lookupIndex == 12;
    bool holds = every_character(ctx, chars, utf8, [&](uint32_t c) {
        // A plain single-byte character is looked up directly. A decoded or wide one must lie in
        // base through base + 255. A wide one is looked up by its offset from base, for example
        // base 0x400 with c = 0x41A gives 0x1A. A UTF-8 one is looked up by the low byte of its
        // code point.
        if (chars.unit == 1 && !utf8) return in_list(a, c);
        if (c < a.base || c - a.base > 255) return false;
        return in_list(a, utf8 ? c & 0xFF : c - a.base);
    });
    // The type's built-in alphabet is tested only after the given alphabet has held.
    if (holds) holds = builtin_alphabet_holds(ctx, desc, chars);
    return verdict(holds);
}

// Single-byte strings are always decoded as UTF-8 here, whatever the tag. The entry's argument is
// an int32 set interpreted by asn_char_in_set.
Verdict check_charset(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    Characters chars;
    bool absentVerdict;
    if (!characters_of(ctx, desc, f, &chars, &absentVerdict)) return verdict(absentVerdict);
    ctx->ckError = MSG_CK_ALPHABET;
    ctx->ckDetail = &ctx->ckNumber;
    if (chars.count == 0) return Verdict::Holds;
    auto *set = static_cast<const int32_t *>(e.arg.data);
    return verdict(every_character(ctx, chars, true, [set](uint32_t c) { return asn_char_in_set(set, c); }));
}

Verdict check_pattern(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *f, const ConstraintEntry &e) {
    // Patterns apply only to character kinds, and every other kind holds.
    switch (desc->kind) {
    case KIND_CHAR_FIXED:
    case KIND_CHAR_INLINE:
    case KIND_CHAR_STRING:
    case KIND_CHAR_STRING_COUNTED:
    case KIND_BMP_STRING:
    case KIND_UNIVERSAL_STRING:
        break;
    default:
        return Verdict::Holds;
    }
    Characters chars;
    bool absentVerdict;
    if (!characters_of(ctx, desc, f, &chars, &absentVerdict)) return verdict(absentVerdict);
    // The hook first: without one nothing is allocated.
    auto hook = ctx->state ? ctx->state->patternHook : nullptr;
    if (!hook) raise_number(ctx, MSG_CK_NO_PATTERN_HOOK, 0);
    // The copy is released through mem_free when the function leaves, on every return path.
    auto release = [ctx](uint32_t *p) { mem_free(ctx, p); };
    std::unique_ptr<uint32_t, decltype(release)> units(nullptr, release);
    // Each unit is widened to 32 bits without UTF-8 decoding, so a multi-byte sequence reaches the
    // hook byte by byte. An empty string passes a null buffer with count 0.
    if (chars.count) {
        units.reset(static_cast<uint32_t *>(mem_alloc(ctx, size_t{chars.count} * 4, false)));
        for (uint32_t i = 0; i < chars.count; ++i) units.get()[i] = unit_at(chars, i);
    }
    // A zero result from the hook means the value matches.
    if (hook(ctx, e.arg.index, units.get(), chars.count) == 0) return Verdict::Holds;
    // Single-byte text is kept for the report, while wide text is reported with no detail.
    if (chars.unit == 1) {
        leave_text(ctx, MSG_CK_PATTERN_TEXT, reinterpret_cast<const char *>(chars.data), chars.count);
    } else {
        ctx->ckError = MSG_CK_PATTERN_WIDE;
        ctx->ckDetail = nullptr;
    }
    return Verdict::Fails;
}

}  // namespace ck
