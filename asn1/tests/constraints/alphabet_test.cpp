// Built-in alphabets of the restricted strings, given alphabets (also with
// a base character and UTF-8), and the pattern hook.
#include "check_test_support.h"

namespace {

using namespace cktest;

AsnTypeDesc text_type(uint32_t stringTag, uint16_t flags = 0) {
    AsnTypeDesc d = desc_of(KIND_CHAR_STRING, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER | flags);
    d.lookupIndex = stringTag;
    return d;
}

class Alphabets : public CheckContext {
protected:
    int text(int pdu, const char *value) {
        std::string copy(value);
        const char *p = copy.c_str();
        return check(pdu, &p);
    }
};

TEST_F(Alphabets, BuiltInAlphabetsOfTheRestrictedStrings) {
    table.add(text_type(19), {enctest::universal(19)});  // 1 PrintableString
    table.add(text_type(18), {enctest::universal(18)});  // 2 NumericString
    table.add(text_type(22), {enctest::universal(22)});  // 3 IA5String
    table.add(text_type(26), {enctest::universal(26)});  // 4 VisibleString
    table.add(text_type(19, DESC_NO_ALPHABET_CHECK), {enctest::universal(19)});
    table.add(text_type(20), {enctest::universal(20)});  // 6 TeletexString: no alphabet
    init({entry(LINK_END, CK_NOP)});
    struct Case {
        int pdu;
        const char *value;
        int64_t offending;  // -1: holds
    } cases[] = {
        {1, "Korvan Ltd. (KR) 1-2", -1},
        {1, "user@example.kr", '@'},
        {2, "0123 ", -1},
        {2, "01-23", '-'},
        {3, "abc\x80", 0x80},
        {3, "tab\tok", -1},
        {4, "tab\tno", 9},
        {5, "user@example.kr", -1},
        {6, "anything@\x7F", -1},
    };
    for (const Case &c : cases) {
        int rc = text(c.pdu, c.value);
        if (c.offending < 0) {
            EXPECT_EQ(rc, 0) << c.value;
            continue;
        }
        EXPECT_EQ(rc, ASN_RC_CONSTRAINT) << c.value;
        EXPECT_EQ(raised.id, MSG_CK_ALPHABET);
        EXPECT_EQ(raised.number, c.offending) << c.value;
    }
}

TEST_F(Alphabets, GivenAlphabetThenTheBuiltInOne) {
    static const unsigned char kSorted[] = {4, 0, '@', 'A', 'B', 'C'};  // a 16-bit count, then the bytes
    table.add(constrained(text_type(22), 0), {enctest::universal(22)});
    table.add(constrained(text_type(19), 0), {enctest::universal(19)});
    init({entry(LINK_END, CK_ALPHABET, kSorted)});
    EXPECT_EQ(text(1, "ABBA@"), 0);
    EXPECT_EQ(text(1, "ABD"), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 'D');
    EXPECT_EQ(text(2, "AB@"), ASN_RC_CONSTRAINT) << "in the given alphabet, not in PrintableString's";
    EXPECT_EQ(raised.number, '@');
}

TEST_F(Alphabets, Utf8AgainstAnAlphabetWithABase) {
    static const unsigned char kLow[] = {0x10, 0x20};
    static const CkAlphabetSet kCyrillic = {0x400, 2, kLow};
    table.add(constrained(text_type(12), 0), {enctest::universal(12)});
    init({entry(LINK_END, CK_ALPHABET_SET, &kCyrillic)});
    EXPECT_EQ(text(1, "\xD0\x90\xD0\xA0"), 0);          // U+0410 U+0420
    EXPECT_EQ(text(1, "\xCC\x80"), ASN_RC_CONSTRAINT);  // U+0300, below the base
    EXPECT_EQ(raised.number, 0x300);
    EXPECT_EQ(text(1, "\xD0"), ASN_RC_CONSTRAINT);  // malformed
    EXPECT_EQ(raised.number, '?');
}

TEST_F(Alphabets, FixedStringIsCheckedWithoutItsPadding) {
    static const unsigned char kAB[] = {2, 0, 'A', 'B'};
    AsnTypeDesc fixed = desc_of(KIND_CHAR_FIXED, 5, 0, 0);
    fixed.bound = 5;
    fixed.lookupIndex = 22;
    table.add(constrained(fixed, 0), {enctest::universal(22)});
    init({entry(LINK_END, CK_ALPHABET, kAB)});
    char value[5] = {'A', 'B', ' ', ' ', ' '};
    EXPECT_EQ(check(1, value), 0);
    value[2] = 'C';
    EXPECT_EQ(check(1, value), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 'C');
}

int refuse_all(AsnContext *, uintptr_t, const uint32_t *, uint32_t) {
    return 1;
}
int accept_ascii(AsnContext *, uintptr_t argument, const uint32_t *units, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (units[i] >= argument) return 1;
    return 0;
}

TEST_F(Alphabets, PatternHookDecidesAndItsTextsByUnitSize) {
    AsnTypeDesc bmp =
        desc_of(KIND_BMP_STRING, sizeof(AsnBmpString), sizeof(AsnBmpString::count), offsetof(AsnBmpString, units));
    bmp.lookupIndex = 30;
    table.add(constrained(bmp, 0), {enctest::universal(30)});
    table.add(constrained(text_type(22), 0), {enctest::universal(22)});
    init({entry(LINK_END, CK_PATTERN, 0x80)});
    ctx.state->patternHook = accept_ascii;
    uint16_t units[] = {'h', 'i', 0x263A};
    AsnBmpString wide{3, units};
    EXPECT_EQ(check(1, &wide), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_PATTERN_WIDE);
    EXPECT_FALSE(raised.hasArgument);
    wide.count = 2;
    EXPECT_EQ(check(1, &wide), 0);
    ctx.state->patternHook = refuse_all;
    EXPECT_EQ(text(2, "abcdefghijklmnopqrstuvwxyz0123"), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_PATTERN_TEXT);
    EXPECT_EQ(raised.text, "abcdefghijklmnopqrst...");
    EXPECT_TRUE(counter.live.empty()) << "the widened characters are released";
}

TEST_F(Alphabets, PatternWithoutAHookAllocatesNothing) {
    table.add(constrained(text_type(22), 0), {enctest::universal(22)});
    init({entry(LINK_END, CK_PATTERN, 0)});
    counter.failAfter = 0;  // any allocation would fail with message 7
    EXPECT_EQ(text(1, "abc"), ASN_RC_KIND_NOT_LINKED);
    EXPECT_EQ(raised.id, MSG_CK_NO_PATTERN_HOOK);
    counter.failAfter = SIZE_MAX;
}

}  // namespace
