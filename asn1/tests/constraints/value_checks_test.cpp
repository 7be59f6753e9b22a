// Value ranges (with open bounds), sizes by kind and single values.
#include "check_test_support.h"

namespace {

using namespace cktest;

// Shared bounds for the four range forms: closed, lower open, upper open and both open.
const int32_t kOneToTen[2] = {1, 10};
const uint32_t kAllUnsigned[2] = {0, 0xFFFFFFFFu};
const int32_t kNegativeUpper[2] = {-10, -1};
const uint32_t kSize1To64[2] = {1, 64};
const uint32_t kSize1ToMax[2] = {1, 0xFFFFFFFFu};
const uint32_t kSize8[1] = {8};
const uint32_t kSize1To4[2] = {1, 4};

class ValueChecks : public CheckContext {
protected:
    // The type is added at the next table index and checked from entry first. The tests call these
    // helpers in order, so PDU n uses entry n - 1.
    uint16_t integer(uint16_t first, uint32_t kind = KIND_INTEGER) {
        return table.add(constrained(desc_of(kind, 4, 4), first), {enctest::universal(2)});
    }
    uint16_t octets(uint16_t first) {
        // The length field is as wide as AsnOctets::length, and the data pointer is read at data.
        return table.add(constrained(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), sizeof(AsnOctets::length),
                                             offsetof(AsnOctets, data)),
                                     first),
                         {enctest::universal(4)});
    }
    uint16_t utf8(uint16_t first) {
        AsnTypeDesc d = desc_of(KIND_CHAR_STRING, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
        // Both the lookup index and the universal tag are 12, the same pairing SingleValuesByKind
        // uses with 22.
        d.lookupIndex = 12;
        return table.add(constrained(d, first), {enctest::universal(12)});
    }
};

TEST_F(ValueChecks, OpenBoundsOfIntegerRangesAreHonoured) {
    integer(0);
    integer(1);
    integer(2);
    integer(3);
    init({entry(LINK_END, CK_RANGE, kOneToTen), entry(LINK_END, CK_RANGE_LOW_OPEN, kOneToTen),
          entry(LINK_END, CK_RANGE_HIGH_OPEN, kOneToTen), entry(LINK_END, CK_RANGE_OPEN, kOneToTen)});
    struct Case {
        int pdu;
        int32_t value;
        bool holds;
    } cases[] = {
        {1, 1, true}, {1, 10, true},  {1, 0, false}, {1, 11, false}, {2, 1, false},  {2, 2, true}, {2, 10, true},
        {3, 1, true}, {3, 10, false}, {3, 9, true},  {4, 1, false},  {4, 10, false}, {4, 5, true},
    };
    for (const Case &c : cases) {
        int32_t v = c.value;
        EXPECT_EQ(check(c.pdu, &v), c.holds ? 0 : ASN_RC_CONSTRAINT) << "op of PDU " << c.pdu << ", value " << v;
    }
}

TEST_F(ValueChecks, UnsignedRangesWithSignedAndUnsignedBounds) {
    integer(0, KIND_UNSIGNED);
    // Type 2 is unsigned and checked by entry 1, CK_CONTAINED_TYPE 3. That pulls in the range of
    // type 3, a signed INTEGER with bounds -10 to -1.
    table.add(constrained(desc_of(KIND_UNSIGNED, 4, 4), 1), {enctest::universal(2)});
    table.add(constrained(desc_of(KIND_INTEGER, 4, 4), 2), {enctest::universal(2)});
    init({entry(LINK_END, CK_RANGE, kAllUnsigned), entry(LINK_END, CK_CONTAINED_TYPE, 3),
          entry(LINK_END, CK_RANGE, kNegativeUpper)});
    uint32_t top = 0xFFFFFFFFu;
    EXPECT_EQ(check(1, &top), 0);
    // 0xFFFFFFFF passes the full unsigned range of type 1 but not a negative signed range. The
    // message reports the value as unsigned.
    EXPECT_EQ(check(2, &top), ASN_RC_CONSTRAINT) << "a negative upper bound of a contained signed type";
    EXPECT_EQ(raised.id, MSG_CK_RANGE_UNSIGNED);
    EXPECT_EQ(static_cast<uint64_t>(raised.number), 0xFFFFFFFFu);
}

TEST_F(ValueChecks, OctetStringSizeCountsOctets) {
    octets(0);
    // CK_SIZE 1 sends the length to entry 1, so the range 1 to 64 applies to the octet count, not
    // the content.
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_RANGE, kSize1To64)});
    unsigned char data[65] = {};
    AsnOctets v{65, data};
    EXPECT_EQ(check(1, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_SIZE);
    EXPECT_EQ(raised.number, 65);
    // An empty value (length 0, NULL data) is also outside 1 to 64.
    v = {0, nullptr};
    EXPECT_EQ(check(1, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 0);
    v = {64, data};
    EXPECT_EQ(check(1, &v), 0);
}

TEST_F(ValueChecks, NamedBitListsMayBeShorterThanTheirSize) {
    AsnTypeDesc bits = desc_of(KIND_BIT_STRING, sizeof(AsnBits), sizeof(AsnBits::bitCount), offsetof(AsnBits, bits));
    bits.first = 1;  // a named-bit list
    table.add(constrained(bits, 0), {enctest::universal(3)});
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_SINGLE_VALUE, kSize8)});
    unsigned char data[2] = {0xA0, 0x80};
    AsnBits v{3, data};
    // Three bits against a size of exactly 8 hold because of the named-bit list. Nine bits exceed
    // it and are reported with the count 9.
    EXPECT_EQ(check(1, &v), 0);
    v.bitCount = 9;
    EXPECT_EQ(check(1, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 9);
}

TEST_F(ValueChecks, EmptySequenceOfAgainstOneToMax) {
    // count is the element size and first the element type, table index 2, the plain INTEGER added
    // next.
    AsnTypeDesc list = desc_of(KIND_SEQUENCE_OF, sizeof(void *), 0, offsetof(Node<int32_t>, value));
    list.count = 4;
    list.first = 2;
    table.add(constrained(list, 0), {enctest::universal(16)});
    table.add(desc_of(KIND_INTEGER, 4, 4), {enctest::universal(2)});
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_RANGE, kSize1ToMax)});
    // A NULL head is the empty list. With 0 elements it fails the size 1 to MAX, reported as
    // MSG_CK_ELEMENTS with 0.
    Node<int32_t> *head = nullptr;
    EXPECT_EQ(check(1, &head), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_ELEMENTS);
    EXPECT_EQ(raised.number, 0);
    Node<int32_t> one{nullptr, 1};
    head = &one;
    EXPECT_EQ(check(1, &head), 0);
}

TEST_F(ValueChecks, Utf8SizeCountsCharactersWithinTheValue) {
    utf8(0);
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_RANGE, kSize1To4)});
    const char *four = "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83";  // four 3-byte characters
    EXPECT_EQ(check(1, &four), 0);
    const char *five = "\xEA\xB0\x80\xEA\xB0\x81\xEA\xB0\x82\xEA\xB0\x83z";
    EXPECT_EQ(check(1, &five), ASN_RC_CONSTRAINT);
    // The size is counted in characters, not bytes: the fifth character is the single byte z.
    EXPECT_EQ(raised.number, 5);
    // A lead byte that announces more bytes than the value holds is refused
    // without reading past the value.
    for (const char *bad : {"ab\xFC", "\x80", "a\xF0\x90"}) {
        size_t n = std::strlen(bad);
        // Each bad value is copied into a heap block of exactly n + 1 bytes, so any read past the
        // terminator leaves the block.
        char *heap = static_cast<char *>(std::malloc(n + 1));
        std::memcpy(heap, bad, n + 1);
        EXPECT_EQ(check(1, &heap), ASN_RC_DATA_ERROR) << n;
        EXPECT_EQ(raised.id, MSG_CK_UTF8);
        std::free(heap);
    }
}

TEST_F(ValueChecks, ExtensibleSizeHoldsUnlessCheckingIsStrict) {
    octets(0);
    // CK_EXTENSIBLE pair(2, 0) leads on to entry 2's range. An out-of-range size is accepted until
    // CK_FLAG_STRICT is set.
    init({entry(LINK_END, CK_SIZE, 1), entry(LINK_END, CK_EXTENSIBLE, pair(2, 0)),
          entry(LINK_END, CK_RANGE, kSize1To4)});
    unsigned char data[10] = {};
    AsnOctets v{10, data};
    EXPECT_EQ(check(1, &v), 0);
    ctx.encodeFlags |= CK_FLAG_STRICT;
    EXPECT_EQ(check(1, &v), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.number, 10);
}

TEST_F(ValueChecks, SingleValuesByKind) {
    static const AsnOid kOid = {3,
                                const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>("\x2A\x03\x04"))};
    static const char *const kText = "ABC";
    static const uint8_t kTrue = 1;
    table.add(constrained(desc_of(KIND_OBJECT_IDENTIFIER, sizeof(AsnOid), 2, offsetof(AsnOid, bytes)), 0),
              {enctest::universal(6)});
    AsnTypeDesc text = desc_of(KIND_CHAR_STRING, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
    text.lookupIndex = 22;
    // Type 2 is a pointer-held character string whose lookup index matches its universal tag 22.
    // It is compared with kText.
    table.add(constrained(text, 1), {enctest::universal(22)});
    table.add(constrained(desc_of(KIND_BOOLEAN, 1, 1), 2), {enctest::universal(1)});
    init({entry(LINK_END, CK_SINGLE_VALUE, &kOid), entry(LINK_END, CK_SINGLE_VALUE, &kText),
          entry(LINK_END, CK_SINGLE_VALUE, &kTrue)});
    AsnOid same = {3, const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>("\x2A\x03\x04"))};
    AsnOid other = {3, const_cast<unsigned char *>(reinterpret_cast<const unsigned char *>("\x2A\x03\x05"))};
    EXPECT_EQ(check(1, &same), 0);
    EXPECT_EQ(check(1, &other), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_SINGLE_VALUE);
    const char *abc = "ABC", *longer = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    EXPECT_EQ(check(2, &abc), 0);
    // The longer text is reported shortened to its first 20 characters followed by "...".
    EXPECT_EQ(check(2, &longer), ASN_RC_CONSTRAINT);
    EXPECT_EQ(raised.id, MSG_CK_SINGLE_TEXT);
    EXPECT_EQ(raised.text, "ABCDEFGHIJKLMNOPQRST...");
    uint8_t yes = 1, no = 0;
    EXPECT_EQ(check(3, &yes), 0);
    EXPECT_EQ(check(3, &no), ASN_RC_CONSTRAINT);
    // A BOOLEAN mismatch is reported with the signed single-value message.
    EXPECT_EQ(raised.id, MSG_CK_SINGLE_SIGNED);
}

}  // namespace
