// WITH COMPONENT and WITH COMPONENTS, and the check walk over records,
// choices, collections, enumerations and object identifiers.
#include "check_test_support.h"

namespace {

using namespace cktest;

// Bounds for a CK_RANGE entry reached through a CK_SIZE entry; the entry's data points at them, so
// they must outlive the table, hence file scope.
const uint32_t kSize1To4[2] = {1, 4};
const uint32_t kSize1To2[2] = {1, 2};
// Signed bounds for a CK_RANGE on an int32 INTEGER; both ends are inside the range, so 1 and 10
// pass and 0 and 11 fail.
const int32_t kOneToTen[2] = {1, 10};

// The record of a SEQUENCE { a, b, c }: one presence bit per optional component in the leading
// byte, then the three int32 fields at the offsets the components name. For example, 0xA0 means a
// and c are present and b is absent.
struct Pair {
    uint8_t presence;  // bit 0x80: a, 0x40: b, 0x20: c
    int32_t a, b, c;
};

// Adds inner-subtype entries and a three-component SEQUENCE to the fixture's table. Everything
// must be added before init(), which hands `inner` and the constraint list to the table.
class InnerAndWalk : public CheckContext {
protected:
    // Packs one six-byte inner entry: the presence byte, the flags, then the component and
    // constraint indexes, copied in host byte order. Entries are read in the order they are
    // appended, and a set INNER_LAST flag ends the run.
    void inner_entry(uint8_t presence, uint8_t flags, uint16_t component, uint16_t constraint = 0) {
        unsigned char e[6] = {presence, flags};
        std::memcpy(e + 2, &component, 2);
        std::memcpy(e + 4, &constraint, 2);
        inner.insert(inner.end(), e, e + 6);
    }
    // A SEQUENCE { a, b, c } of INTEGER with the given component flags; the
    // INTEGER type of each is `integerType`. Its first component's index.
    uint16_t sequence_of_three(uint16_t flagsA, uint16_t flagsB, uint16_t flagsC, uint16_t integerType) {
        // Each component points at its own Pair field, and all three use the same INTEGER type;
        // the returned index is the first of the three consecutive components.
        uint16_t first = table.components({
            {offsetof(Pair, a), integerType, 0, 0, flagsA},
            {offsetof(Pair, b), integerType, 1, 0, flagsB},
            {offsetof(Pair, c), integerType, 2, 0, flagsC},
        });
        // With the INTEGER added first as type 1, this SEQUENCE becomes type 2, which is why the
        // tests check PDU 2 and mark table.type(2).
        AsnTypeDesc seq = desc_of(KIND_SEQUENCE, sizeof(Pair), 1);
        seq.count = 3;
        seq.first = first;
        table.add(seq, {enctest::universal(16)});
        return first;
    }
};

// Entry 0 refers to entry 1, WITH COMPONENT applies entry 2 to each element, and entry 2 applies
// SIZE through entry 3's range 1..4. The elements have lengths 2, 3 and 5, so only the third
// fails, and the raise carries its length, 5.
TEST_F(InnerAndWalk, WithComponentChecksEveryElementAndNamesTheFailingOne) {
    AsnTypeDesc list = desc_of(KIND_SEQUENCE_OF, sizeof(void *), 0, offsetof(Node<AsnOctets>, value));
    list.count = sizeof(AsnOctets);
    list.first = 2;
    table.add(constrained(list, 0), {enctest::universal(16)});
    table.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data)), {enctest::universal(4)});
    init({entry(LINK_END, CK_REF, 1), entry(LINK_END, CK_WITH_COMPONENT, 2), entry(LINK_END, CK_SIZE, 3),
          entry(LINK_END, CK_RANGE, kSize1To4)});
    unsigned char data[5] = {};
    // The nodes are declared back to front so that each `next` can point at one already built; the
    // list runs first, second, third.
    Node<AsnOctets> third{nullptr, {5, data}}, second{&third, {3, data}}, first{&second, {2, data}};
    Node<AsnOctets> *head = &first;
    EXPECT_EQ(check(1, &head), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_SIZE);
    EXPECT_EQ(raised.number, 5);
    // The diagnostic path names the failing element by its position counted from one, so the third
    // node appears as "[3]".
    EXPECT_NE(std::string(ctx.diagText).find("[3]"), std::string::npos) << ctx.diagText;
    third.value.length = 4;
    EXPECT_EQ(check(1, &head), 0);
    head = nullptr;
    EXPECT_EQ(check(1, &head), 0) << "an empty list";
}

// Component a must be present and b must be absent, while c is not named, so a partial constraint
// leaves c free. 0x80 passes; 0xC0 makes b present and fails as MUST_BE_ABSENT; 0x20 leaves a
// missing and fails as MUST_BE_PRESENT.
TEST_F(InnerAndWalk, WithComponentsPartialPresence) {
    table.add(desc_of(KIND_INTEGER, 4, 4), {enctest::universal(2)});  // 1
    uint16_t first = sequence_of_three(COMP_OPTIONAL, COMP_OPTIONAL, COMP_OPTIONAL, 1);
    table.type(2).descFlags |= DESC_CONSTRAINED;
    inner_entry(PRESENCE_PRESENT, 0, first);
    inner_entry(PRESENCE_ABSENT, INNER_LAST, first + 1);
    // The WITH COMPONENTS entry's argument 0 selects the first inner entry; the run of inner
    // entries ends at the entry flagged INNER_LAST.
    init({entry(LINK_END, CK_REF, 1), entry(LINK_END, CK_WITH_COMPONENTS_PARTIAL, 0)});
    Pair v{0x80, 1, 2, 3};
    EXPECT_EQ(check(2, &v), 0);
    v.presence = 0xC0;
    EXPECT_EQ(check(2, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_MUST_BE_ABSENT);
    v.presence = 0x20;
    EXPECT_EQ(check(2, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_MUST_BE_PRESENT);
}

// The full form names only a. Optional c must therefore be absent (0xA0 fails), and b has flags 0,
// so it is mandatory. The inner entry's constraint index 2 applies the 1..10 range to a, so a = 11
// fails.
TEST_F(InnerAndWalk, WithComponentsFullRefusesUnnamedOptionalComponents) {
    table.add(desc_of(KIND_INTEGER, 4, 4), {enctest::universal(2)});
    uint16_t first = sequence_of_three(COMP_OPTIONAL, 0, COMP_OPTIONAL, 1);
    table.type(2).descFlags |= DESC_CONSTRAINED;
    // { a (1..10) } in full
    inner_entry(PRESENCE_NONE, INNER_LAST | INNER_CONSTRAINED, first, 2);
    // Entry 2 is not chained from entry 1 by a link; it is reached only through the inner entry's
    // constraint index.
    init({entry(LINK_END, CK_REF, 1), entry(LINK_END, CK_WITH_COMPONENTS_FULL, 0),
          entry(LINK_END, CK_RANGE, kOneToTen)});
    Pair v{0x80, 5, 0, 0};
    EXPECT_EQ(check(2, &v), 0);
    v.presence = 0xA0;
    EXPECT_EQ(check(2, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_MUST_BE_ABSENT);
    v = {0x80, 11, 0, 0};
    EXPECT_EQ(check(2, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_RANGE_SIGNED);
}

// The selector counts alternatives from 1. The inner entry declares the second alternative absent,
// so selector 1 passes and selector 2 fails.
TEST_F(InnerAndWalk, WithComponentsOnAChoiceRefusesAnAbsentAlternative) {
    struct Choice {
        uint16_t selector;
        int32_t value;
    };
    table.add(desc_of(KIND_INTEGER, 4, 4), {enctest::universal(2)});
    // Both alternatives share the one `value` field that follows the selector.
    uint16_t first = table.components({{offsetof(Choice, value), 1, -1, 0, 0}, {offsetof(Choice, value), 1, -1, 0, 0}});
    AsnTypeDesc choice = desc_of(KIND_CHOICE, sizeof(Choice), 2, offsetof(Choice, value));
    choice.count = 2;
    choice.first = first;
    table.add(constrained(choice, 0), {});
    inner_entry(PRESENCE_ABSENT, INNER_LAST, first + 1);
    init({entry(LINK_END, CK_REF, 1), entry(LINK_END, CK_WITH_COMPONENTS_PARTIAL, 0)});
    Choice v{1, 5};
    EXPECT_EQ(check(2, &v), 0);
    v.selector = 2;
    EXPECT_EQ(check(2, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_MUST_BE_ABSENT);
}

// Only the INTEGER carries a list, range 1..10. With presence 0x00 no component is visited, so 99
// passes three times; with 0x40 only b is walked, and its 99 is raised.
TEST_F(InnerAndWalk, AbsentOptionalComponentsAreNotWalked) {
    table.add(constrained(desc_of(KIND_INTEGER, 4, 4), 0), {enctest::universal(2)});
    sequence_of_three(COMP_OPTIONAL, COMP_OPTIONAL, COMP_OPTIONAL, 1);
    init({entry(LINK_END, CK_RANGE, kOneToTen)});
    Pair v{0x00, 99, 99, 99};
    EXPECT_EQ(check(2, &v), 0);
    v.presence = 0x40;
    EXPECT_EQ(check(2, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 99);
}

// The enumeration lists 0..6 and 8. The list is a single NOP, so the refusal of 7 comes from the
// walk's own enumeration check rather than from any entry.
TEST_F(InnerAndWalk, EnumerationValuesOutsideTheListAreRefused) {
    static const int32_t kValues[] = {0, 1, 2, 3, 4, 5, 6, 8};
    AsnTypeDesc e = desc_of(KIND_ENUMERATED, 4, 4);
    e.first = table.number(8);
    table.value(kValues);
    table.add(e, {enctest::universal(10)});
    init({entry(LINK_END, CK_NOP)});
    // The three values test the lowest value, the last one before the gap and the one after it.
    for (uint32_t v : {0u, 6u, 8u}) EXPECT_EQ(check(1, &v), 0) << v;
    uint32_t seven = 7;
    EXPECT_EQ(check(1, &seven), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_ENUMERATION);
    EXPECT_EQ(raised.number, 7);
}

// A SIZE of 1..2 is attached, yet a six-character value passes: the walk applies no checks to this
// type.
TEST_F(InnerAndWalk, TeletexStringsCarryNoChecks) {
    AsnTypeDesc teletex =
        desc_of(KIND_CHAR_STRING_COUNTED, sizeof(AsnCountedString), 4, offsetof(AsnCountedString, chars));
    teletex.lookupIndex = 20;
    table.add(constrained(teletex, 0), {enctest::universal(20)});
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_RANGE, kSize1To2)});
    char text[] = "longer";
    AsnCountedString v{6, text};
    EXPECT_EQ(check(1, &v), 0);
}

// The contents 2A 86 48 end in a byte whose high bit is clear. With 2A 86 the last byte still has
// it set, so the value fails with ASN_RC_LIMIT. An empty value fails the same way unless
// MODE_EMPTY_OID_ALLOWED is set.
TEST_F(InnerAndWalk, ObjectIdentifierContents) {
    table.add(desc_of(KIND_OBJECT_IDENTIFIER, sizeof(AsnOid), 2, offsetof(AsnOid, bytes)), {enctest::universal(6)});
    init({entry(LINK_END, CK_NOP)});
    unsigned char good[] = {0x2A, 0x86, 0x48}, unterminated[] = {0x2A, 0x86};
    AsnOid v{3, good};
    EXPECT_EQ(check(1, &v), 0);
    v = {2, unterminated};
    EXPECT_EQ(check(1, &v), ASN_RC_LIMIT);
    EXPECT_EQ(raised.id, MSG_CK_OID_CONTENTS);
    v = {0, nullptr};
    EXPECT_EQ(check(1, &v), ASN_RC_LIMIT);
    ctx.modeBits |= MODE_EMPTY_OID_ALLOWED;
    EXPECT_EQ(check(1, &v), 0);
}

TEST_F(InnerAndWalk, InlineArrayBeyondItsSizeIsNotWalkedElementByElement) {
    struct Array {
        uint32_t count;
        int32_t items[2];
    };
    AsnTypeDesc array = desc_of(KIND_SEQUENCE_OF_ARRAY, sizeof(Array), 4, offsetof(Array, items));
    array.count = 4;
    array.bound = 2;
    array.first = 2;
    table.add(constrained(array, 0), {enctest::universal(16)});
    table.add(constrained(desc_of(KIND_INTEGER, 4, 4), 2), {enctest::universal(2)});
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_RANGE, kSize1To2), entry(LINK_END, CK_RANGE, kOneToTen)});
    Array v{2, {1, 2}};
    EXPECT_EQ(check(1, &v), 0);
    v.items[1] = 20;
    EXPECT_EQ(check(1, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_RANGE_SIGNED);
    v = {3, {1, 2}};  // a count past the record's capacity
    EXPECT_EQ(check(1, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_ELEMENTS);
    EXPECT_EQ(raised.number, 3);
}

// A null pointer for a pointer-held string raises MSG_NULL_VALUE with ASN_RC_BAD_VALUE. Once
// state->lenient is set, the same value passes, and the SIZE entry is not reported.
TEST_F(InnerAndWalk, NullValuesRaiseUnlessLenient) {
    AsnTypeDesc text = desc_of(KIND_CHAR_STRING, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
    text.lookupIndex = 19;
    table.add(constrained(text, 0), {enctest::universal(19)});
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_RANGE, kSize1To2)});
    const char *none = nullptr;
    EXPECT_EQ(check(1, &none), ASN_RC_BAD_VALUE);
    EXPECT_EQ(raised.id, MSG_NULL_VALUE);
    ctx.state->lenient = 1;
    EXPECT_EQ(check(1, &none), 0);
}

}  // namespace
