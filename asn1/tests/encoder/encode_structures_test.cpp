// Tags and lengths around values, SEQUENCE, SET and CHOICE with DEFAULT
// omission and the canonical orders, the collection kinds, open types and
// contained encodings, and where the encoding lands in a caller's buffer.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "encoder_test_support.h"

namespace {

using namespace enctest;

class Structures : public EncoderContext {
protected:
    void ready(int r = ASN_DER) {
        init(t.header());
        rules(r);
    }
    void reset(int r) {
        asn_term_context(&ctx);
        initialised = false;
        ready(r);
    }
    uint16_t integer(std::vector<uint16_t> tags = {universal(2)}) { return t.add(desc_of(KIND_INTEGER, 8, 8), tags); }
    uint16_t boolean(std::vector<uint16_t> tags = {universal(1)}) { return t.add(desc_of(KIND_BOOLEAN, 1), tags); }
    // A record type over the given components.
    uint16_t record(uint32_t kind, uint32_t size, uint16_t presenceWidth, std::vector<AsnComponent> comps,
                    std::vector<uint16_t> tags, uint16_t flags = DESC_DEFINITE_LENGTHS) {
        AsnTypeDesc d = desc_of(kind, size, presenceWidth, 0, flags);
        d.count = static_cast<uint32_t>(comps.size());
        d.first = t.components(comps);
        return t.add(d, tags);
    }
    MiniTable t;
};

AsnComponent comp(uint32_t offset, uint16_t type, int16_t bit = -1, uint16_t flags = 0, uint16_t nameIndex = 0) {
    return {offset, type, bit, nameIndex, flags};
}

TEST_F(Structures, ExplicitTagsDefiniteAndIndefinite) {
    uint16_t tagged = integer({context(1), universal(2)});
    ready();
    int64_t five = 5;
    EXPECT_EQ(encoded(tagged, &five), "A1 03 02 01 05");
    rules(ASN_CER);
    EXPECT_EQ(encoded(tagged, &five), "A1 80 02 01 05 00 00");
    rules(ASN_BER);
    EXPECT_EQ(encoded(tagged, &five), "A1 03 02 01 05") << "BER defaults to definite lengths";
    ctx.encodeFlags |= ber_encoder::ENC_INDEFINITE;
    EXPECT_EQ(encoded(tagged, &five), "A1 80 02 01 05 00 00");
}

struct SeqAB {
    uint8_t present;
    int64_t a;
    uint8_t b;
};

TEST_F(Structures, OptionalComponentsByPresenceBitOrPointer) {
    uint16_t i = integer(), b = boolean();
    uint16_t seq =
        record(KIND_SEQUENCE, sizeof(SeqAB), 1,
               {comp(offsetof(SeqAB, a), i), comp(offsetof(SeqAB, b), b, 0, COMP_OPTIONAL)}, {universal(16)});
    AsnTypeDesc held = desc_of(KIND_INTEGER, 8, 8, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
    uint16_t pointerInt = t.add(held, {universal(2)});
    uint16_t seqP = record(KIND_SEQUENCE, sizeof(void *), 0, {comp(0, pointerInt, -1, COMP_OPTIONAL)}, {universal(16)});
    ready();
    SeqAB v{0, 5, 1};
    EXPECT_EQ(encoded(seq, &v), "30 03 02 01 05");
    v.present = 0x80;
    EXPECT_EQ(encoded(seq, &v), "30 06 02 01 05 01 01 FF");
    rules(ASN_CER);
    EXPECT_EQ(encoded(seq, &v), "30 80 02 01 05 01 01 FF 00 00");
    rules(ASN_DER);
    const int64_t *none = nullptr;
    EXPECT_EQ(encoded(seqP, &none), "30 00");
    int64_t seven = 7;
    const int64_t *some = &seven;
    EXPECT_EQ(encoded(seqP, &some), "30 03 02 01 07");
}

struct WithDefaults {
    uint8_t present;
    int64_t version;
    uint8_t critical;
    int64_t never;
};

TEST_F(Structures, DefaultValuesLeftOutUnderDerAndCer) {
    static const int64_t kOne = 1;
    static const uint8_t kFalse = 0;
    uint16_t one = t.value(&kOne), no = t.value(&kFalse);
    uint16_t i = integer(), b = boolean();
    uint16_t seq = record(KIND_SEQUENCE, sizeof(WithDefaults), 1,
                          {comp(offsetof(WithDefaults, version), i, 0, COMP_OPTIONAL | COMP_DEFAULT, one),
                           comp(offsetof(WithDefaults, critical), b, 1, COMP_OPTIONAL | COMP_DEFAULT, no),
                           comp(offsetof(WithDefaults, never), i, -1, COMP_DEFAULT, one)},
                          {universal(16)});
    ready();
    WithDefaults v{0xC0, 1, 0, 99};
    EXPECT_EQ(encoded(seq, &v), "30 00");
    rules(ASN_CER);
    EXPECT_EQ(encoded(seq, &v), "30 80 00 00");
    rules(ASN_BER);
    EXPECT_EQ(encoded(seq, &v), "30 06 02 01 01 01 01 00");
    rules(ASN_DER);
    v.version = 2;
    v.critical = 0x7F;  // any non-zero octet is TRUE
    EXPECT_EQ(encoded(seq, &v), "30 06 02 01 02 01 01 FF");
    v.present = 0;
    EXPECT_EQ(encoded(seq, &v), "30 00") << "absent components are not compared";
    // A measurement under DER counts the BER form, DEFAULT values included.
    v = {0xC0, 1, 0, 0};
    ctx.encodeFlags |= ber_encoder::ENC_MEASURE;
    AsnBuffer out{0, nullptr};
    ASSERT_EQ(asn_encode(&ctx, seq, &v, &out), 0);
    EXPECT_EQ(out.length, 8u);
    EXPECT_EQ(ctx.rules, ASN_DER);
}

struct TwoInts {
    int64_t x;
    int64_t y;
};

TEST_F(Structures, SetComponentsInTagOrderUnderDerOnly) {
    uint16_t x = integer({context(1)}), y = integer({context(0)});
    std::vector<AsnComponent> comps = {comp(offsetof(TwoInts, x), x), comp(offsetof(TwoInts, y), y)};
    uint16_t set = record(KIND_SET, sizeof(TwoInts), 0, comps, {universal(17)});
    uint16_t sorted =
        record(KIND_SET, sizeof(TwoInts), 0, comps, {universal(17)}, DESC_DEFINITE_LENGTHS | DESC_SORTED_SET);
    ready();
    TwoInts v{1, 2};
    EXPECT_EQ(encoded(set, &v), "31 06 80 01 02 81 01 01");
    EXPECT_EQ(encoded(sorted, &v), "31 06 81 01 01 80 01 02") << "already in tag order by the table";
    rules(ASN_BER);
    EXPECT_EQ(encoded(set, &v), "31 06 81 01 01 80 01 02");
    rules(ASN_CER);
    EXPECT_EQ(encoded(set, &v), "31 80 81 01 01 80 01 02 00 00");
}

struct Choice {
    uint32_t selector;
    union {
        int64_t a;
        uint8_t b;
    } u;
};

TEST_F(Structures, ChoiceAddsNothingOfItsOwnUnlessTagged) {
    uint16_t a = integer({context(0)}), b = boolean({context(1)});
    std::vector<AsnComponent> alts = {comp(offsetof(Choice, u), a), comp(offsetof(Choice, u), b),
                                      comp(offsetof(Choice, u), a, -1, COMP_DEFAULT)};
    AsnTypeDesc d = desc_of(KIND_CHOICE, sizeof(Choice), 4, offsetof(Choice, u));
    d.count = 3;
    d.first = t.components(alts);
    uint16_t untagged = t.add(d, {});
    uint16_t tagged = t.add(d, {context(2)});
    ready();
    Choice v{2, {}};
    v.u.b = 1;
    EXPECT_EQ(encoded(untagged, &v), "81 01 FF");
    EXPECT_EQ(encoded(tagged, &v), "A2 03 81 01 FF");
    rules(ASN_CER);
    EXPECT_EQ(encoded(tagged, &v), "A2 80 81 01 FF 00 00");
    rules(ASN_DER);
    for (uint32_t bad : {0u, 3u, 4u}) {
        v.selector = bad;
        EXPECT_EQ(encode(untagged, &v), ASN_RC_COMPONENT_ERROR) << bad;
        EXPECT_EQ(message(), 8);
    }
}

TEST_F(Structures, KindsWithoutAnEncoding) {
    uint16_t cls = t.add(desc_of(KIND_CLASS, 8), {});
    uint16_t unknown = t.add(desc_of(90, 8), {universal(2)});
    ready();
    int64_t v = 0;
    EXPECT_EQ(encode(cls, &v), asn_message(2)->returnCode);
    EXPECT_EQ(message(), 2);
    EXPECT_EQ(encode(unknown, &v), asn_message(39)->returnCode);
    EXPECT_EQ(message(), 39);
}

TEST_F(Structures, PduNumbersOutsideTheTable) {
    integer();
    ready();
    int64_t v = 0;
    for (int pdu : {0, 2, -1}) {
        EXPECT_EQ(encode(pdu, &v), ASN_RC_BAD_PDU) << pdu;
        EXPECT_EQ(message(), 3);
    }
    EXPECT_TRUE(counter.live.empty());
}

struct Stored {
    uint32_t length;
    const unsigned char *encoding;
};
struct Extensions {
    uint32_t count;
    const Stored *elements;
};
struct Holder {
    uint8_t present;
    Extensions unknown;
};
struct Extensible {
    uint8_t present;
    int64_t a;
    Holder holder;
};

TEST_F(Structures, UnknownExtensionsAreWrittenAsStored) {
    t.flags(TABLE_NO_PER | TABLE_CHECK_ON_ENCODE | TABLE_KEEP_UNKNOWN_EXTENSIONS);
    uint16_t i = integer();
    AsnTypeDesc element = desc_of(KIND_ANY, sizeof(Stored), 4, offsetof(Stored, encoding));
    uint16_t elementType = t.add(element, {});
    AsnTypeDesc array = desc_of(KIND_SEQUENCE_OF_POINTER, sizeof(Extensions), 4, offsetof(Extensions, elements));
    array.first = elementType;
    uint16_t arrayType = t.add(array, {});
    uint16_t holder =
        record(KIND_SEQUENCE, sizeof(Holder), 1, {comp(0, i), comp(offsetof(Holder, unknown), arrayType)}, {});
    uint16_t seq =
        record(KIND_SEQUENCE, sizeof(Extensible), 1,
               {comp(offsetof(Extensible, a), i), comp(offsetof(Extensible, holder), holder, 0, COMP_EXTENSION)},
               {universal(16)}, DESC_DEFINITE_LENGTHS | DESC_EXTENSIBLE);
    ready();
    Bytes first = hex("04 01 AA"), second = hex("05 00");
    Stored elements[] = {{3, first.data()}, {2, second.data()}};
    Extensible v{0x80, 5, {0, {2, elements}}};
    EXPECT_EQ(encoded(seq, &v), "30 08 02 01 05 04 01 AA 05 00");
    rules(ASN_CER);
    EXPECT_EQ(encoded(seq, &v), "30 80 02 01 05 04 01 AA 05 00 00 00");
    rules(ASN_DER);
    v.holder.unknown.count = 0;
    EXPECT_EQ(encode(seq, &v), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 81);
    EXPECT_EQ(std::string(ctx.diagText).rfind("E0081: component encoded to nothing: 2", 0), 0u) << ctx.diagText;
}

struct Additions {
    uint8_t present;
    int64_t root;
    int64_t single;
    int64_t g1;
    int64_t g2;
};

TEST_F(Structures, PresentAdditionsAfterAnAbsentMandatoryOne) {
    uint16_t i = integer();
    uint16_t seq = record(KIND_SEQUENCE, sizeof(Additions), 1,
                          {comp(offsetof(Additions, root), i), comp(offsetof(Additions, single), i, 0, COMP_EXTENSION),
                           comp(offsetof(Additions, g1), i, 1, COMP_EXTENSION_GROUP),
                           comp(offsetof(Additions, g2), i, 2, COMP_EXTENSION_GROUP | COMP_OPTIONAL)},
                          {universal(16)}, DESC_DEFINITE_LENGTHS | DESC_EXTENSIBLE | DESC_EXTENSION_CHECK);
    ready();
    Additions v{0x80 | 0x40 | 0x20, 1, 2, 3, 4};
    EXPECT_EQ(encoded(seq, &v), "30 0C 02 01 01 02 01 02 02 01 03 02 01 04");
    v.present = 0x20;  // the group is present through g2, the single addition before it is absent
    EXPECT_EQ(encode(seq, &v), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 69);
    v.present = 0x80 | 0x20;  // g1, mandatory in its present group, is absent
    EXPECT_EQ(encode(seq, &v), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 87);
    v.present = 0x80;
    EXPECT_EQ(encoded(seq, &v), "30 06 02 01 01 02 01 02");
}

struct IntNode {
    IntNode *next;
    int64_t value;
};
struct IntArray {
    uint32_t count;
    int64_t values[4];
};
struct IntPointerArray {
    uint32_t count;
    const int64_t *values;
};
struct IntDNode {
    IntDNode *next;
    IntDNode *previous;
    int64_t value;
};
struct ListHead {
    IntDNode *first;
    IntDNode *last;
};

TEST_F(Structures, SetOfSortedUnderDerAndCerInEveryLayout) {
    uint16_t i = integer();
    auto collection = [&](uint32_t kind, uint32_t size, uint16_t width, uint16_t offset, uint32_t tag,
                          int32_t bound = -1, uint16_t flags = DESC_DEFINITE_LENGTHS) {
        AsnTypeDesc d = desc_of(kind, size, width, offset, flags, bound);
        d.count = 8;
        d.first = i;
        return t.add(d, {universal(tag)});
    };
    uint16_t setList = collection(KIND_SET_OF, sizeof(void *), 0, offsetof(IntNode, value), 17);
    uint16_t seqList = collection(KIND_SEQUENCE_OF, sizeof(void *), 0, offsetof(IntNode, value), 16);
    uint16_t setArray = collection(KIND_SET_OF_ARRAY, sizeof(IntArray), 4, offsetof(IntArray, values), 17, 4,
                                   DESC_DEFINITE_LENGTHS | DESC_SIZE_BOUND);
    uint16_t seqArray = collection(KIND_SEQUENCE_OF_ARRAY, sizeof(IntArray), 4, offsetof(IntArray, values), 16, 4,
                                   DESC_DEFINITE_LENGTHS | DESC_SIZE_BOUND);
    uint16_t setPointer =
        collection(KIND_SET_OF_POINTER, sizeof(IntPointerArray), 4, offsetof(IntPointerArray, values), 17);
    uint16_t seqPointer =
        collection(KIND_SEQUENCE_OF_POINTER, sizeof(IntPointerArray), 4, offsetof(IntPointerArray, values), 16);
    uint16_t setDList = collection(KIND_SET_OF_DLIST, sizeof(void *), 0, offsetof(IntDNode, value), 17);
    uint16_t seqHeaded = collection(KIND_SEQUENCE_OF_HEADED, sizeof(ListHead), 0, offsetof(IntDNode, value), 16);
    uint16_t setHeaded = collection(KIND_SET_OF_HEADED, sizeof(ListHead), 0, offsetof(IntDNode, value), 17);
    ready();
    const std::string sorted = "02 01 01 02 01 02 02 01 03", stored = "02 01 03 02 01 01 02 01 02";
    IntNode n3{nullptr, 2}, n2{&n3, 1}, n1{&n2, 3};
    IntNode *list = &n1;
    IntArray array{3, {3, 1, 2}};
    int64_t values[] = {3, 1, 2};
    IntPointerArray pointer{3, values};
    IntDNode d3{nullptr, nullptr, 2}, d2{&d3, nullptr, 1}, d1{&d2, nullptr, 3};
    d3.previous = &d2;
    d2.previous = &d1;
    IntDNode *dlist = &d1;
    ListHead head{&d1, &d3};
    for (int r : {ASN_DER, ASN_CER, ASN_BER}) {
        rules(r);
        bool canonical = r != ASN_BER;
        std::string open = r == ASN_CER ? "31 80 " : "31 09 ", close = r == ASN_CER ? " 00 00" : "";
        std::string openSeq = r == ASN_CER ? "30 80 " : "30 09 ";
        EXPECT_EQ(encoded(setList, &list), open + (canonical ? sorted : stored) + close) << r;
        EXPECT_EQ(encoded(setArray, &array), open + (canonical ? sorted : stored) + close) << r;
        EXPECT_EQ(encoded(setPointer, &pointer), open + (canonical ? sorted : stored) + close) << r;
        EXPECT_EQ(encoded(setDList, &dlist), open + (canonical ? sorted : stored) + close) << r;
        EXPECT_EQ(encoded(setHeaded, &head), open + (canonical ? sorted : stored) + close) << r;
        EXPECT_EQ(encoded(seqList, &list), openSeq + stored + close) << r;
        EXPECT_EQ(encoded(seqArray, &array), openSeq + stored + close) << r;
        EXPECT_EQ(encoded(seqPointer, &pointer), openSeq + stored + close) << r;
        EXPECT_EQ(encoded(seqHeaded, &head), openSeq + stored + close) << r;
    }
    rules(ASN_DER);
    IntNode *empty = nullptr;
    EXPECT_EQ(encoded(setList, &empty), "31 00");
    IntNode only{nullptr, 9};
    IntNode *one = &only;
    EXPECT_EQ(encoded(setList, &one), "31 03 02 01 09");
    // An inline array cannot hold more than its bound, checks or not.
    IntArray over{5, {1, 2, 3, 4}};
    ctx.encodeFlags |= FLAG_NO_CONSTRAINT_CHECK;
    EXPECT_EQ(encode(seqArray, &over), ASN_RC_TOO_MANY);
    EXPECT_EQ(message(), 80);
    IntPointerArray broken{2, nullptr};
    EXPECT_EQ(encode(seqPointer, &broken), ASN_RC_BAD_VALUE);
}

TEST_F(Structures, ManyElementsAcrossSmallChunks) {
    uint16_t i = integer();
    AsnTypeDesc d = desc_of(KIND_SET_OF, sizeof(void *), 0, offsetof(IntNode, value));
    d.count = 8;
    d.first = i;
    uint16_t setList = t.add(d, {universal(17)});
    ready();
    asn_set_block_size(&ctx, 64);
    std::vector<IntNode> nodes(300);
    for (size_t k = 0; k < nodes.size(); ++k) {
        nodes[k].value = static_cast<int64_t>((k * 7919) % 300) * 1000;
        nodes[k].next = k + 1 < nodes.size() ? &nodes[k + 1] : nullptr;
    }
    IntNode *list = nodes.data();
    for (int r : {ASN_DER, ASN_CER}) {
        rules(r);
        ASSERT_EQ(encode(setList, &list), 0) << ctx.diagText;
        // The elements come back as ascending encodings: by length, then value.
        size_t at = r == ASN_DER ? 4 : 2;
        Bytes previous;
        size_t count = 0;
        while (at < octets.size() && octets[at] == 0x02) {
            Bytes element(octets.begin() + at, octets.begin() + at + 2 + octets[at + 1]);
            EXPECT_LE(previous, element);
            previous = element;
            at += element.size();
            ++count;
        }
        EXPECT_EQ(count, nodes.size());
    }
}

TEST_F(Structures, OpenTypesHeldAsTheirEncoding) {
    AsnTypeDesc any = desc_of(KIND_ANY, sizeof(AsnOpen), 4, offsetof(AsnOpen, encoding));
    uint16_t untagged = t.add(any, {});
    uint16_t tagged = t.add(any, {context(0)});
    struct Inline {
        uint32_t length;
        unsigned char bytes[8];
    };
    uint16_t inlined = t.add(desc_of(KIND_OPEN_INLINE, sizeof(Inline), 4, offsetof(Inline, bytes)), {});
    ready();
    Bytes five = hex("04 03 41 42 43");
    AsnOpen v{5, five.data()};
    EXPECT_EQ(encoded(untagged, &v), "04 03 41 42 43");
    EXPECT_EQ(encoded(tagged, &v), "A0 05 04 03 41 42 43");
    rules(ASN_CER);
    EXPECT_EQ(encoded(tagged, &v), "A0 80 04 03 41 42 43 00 00");
    rules(ASN_DER);
    Inline in{2, {0x05, 0x00}};
    EXPECT_EQ(encoded(inlined, &in), "05 00");
    AsnOpen empty{0, nullptr};
    EXPECT_EQ(encode(untagged, &empty), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 82);
    AsnOpen missing{5, nullptr};
    EXPECT_EQ(encode(untagged, &missing), ASN_RC_BAD_VALUE);
}

struct StoredNode {
    StoredNode *next;
    uint32_t length;
    const unsigned char *encoding;
};

TEST_F(Structures, ListsOfStoredEncodingsKeepTheirOrder) {
    uint16_t list = t.add(desc_of(45, sizeof(void *), 4, offsetof(StoredNode, encoding), DESC_DEFINITE_LENGTHS), {});
    uint16_t wrapped =
        t.add(desc_of(45, sizeof(void *), 4, offsetof(StoredNode, encoding), DESC_DEFINITE_LENGTHS), {universal(16)});
    ready();
    Bytes a = hex("02 01 03"), b = hex("01 01 FF");
    StoredNode second{nullptr, 3, b.data()}, first{&second, 3, a.data()};
    StoredNode *head = &first;
    EXPECT_EQ(encoded(list, &head), "02 01 03 01 01 FF");
    EXPECT_EQ(encoded(wrapped, &head), "30 06 02 01 03 01 01 FF");
    rules(ASN_CER);
    EXPECT_EQ(encoded(wrapped, &head), "30 80 02 01 03 01 01 FF 00 00");
    second.length = 0;
    EXPECT_EQ(encode(list, &head), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 82);
}

TEST_F(Structures, OpenTypeWithItsDecodedValue) {
    uint16_t i = integer();
    uint16_t open = t.add(desc_of(KIND_OPEN_TYPE, sizeof(AsnOpenType)), {});
    ready();
    Bytes stored = hex("02 01 2A");
    AsnOpenType v{static_cast<int32_t>(i), 3, stored.data(), nullptr};
    EXPECT_EQ(encoded(open, &v), "02 01 2A");
    int64_t value = 300;
    v = {static_cast<int32_t>(i), 0, nullptr, &value};
    EXPECT_EQ(encode(open, &v), asn_message(89)->returnCode);
    EXPECT_EQ(message(), 89);
    ctx.encodeFlags |= ber_encoder::ENC_OPEN_FROM_VALUE;
    EXPECT_EQ(encoded(open, &v), "02 02 01 2C");
    v.pdu = 0;
    EXPECT_EQ(encode(open, &v), asn_message(90)->returnCode);
    EXPECT_EQ(message(), 90);
    v.pdu = 77;
    EXPECT_EQ(encode(open, &v), asn_message(43)->returnCode);
    EXPECT_EQ(message(), 43);
    v = {static_cast<int32_t>(i), 0, nullptr, nullptr};
    EXPECT_EQ(encode(open, &v), asn_message(83)->returnCode);
    EXPECT_EQ(message(), 83);
}

TEST_F(Structures, StoredEncodingsOfAKnownType) {
    uint16_t i = integer();
    AsnTypeDesc plain = desc_of(KIND_OPEN_CONTAINED, sizeof(AsnOpenType), 0, 0);
    plain.first = i;
    uint16_t explicitOne = t.add(plain, {context(5), universal(2)});
    AsnTypeDesc retag = plain;
    retag.dataOffset = 1;  // the value's last tag replaces the stored identifier
    uint16_t implicitOne = t.add(retag, {context(5)});
    ready();
    Bytes stored = hex("02 01 07");
    AsnOpenType v{0, 3, stored.data(), nullptr};
    EXPECT_EQ(encoded(explicitOne, &v), "A5 03 02 01 07");
    EXPECT_EQ(encoded(implicitOne, &v), "85 01 07");
    rules(ASN_CER);
    EXPECT_EQ(encoded(explicitOne, &v), "A5 80 02 01 07 00 00");
    EXPECT_EQ(encoded(implicitOne, &v), "85 01 07");
    rules(ASN_DER);
    Bytes constructed = hex("30 03 02 01 07");
    AsnOpenType c{0, 5, constructed.data(), nullptr};
    EXPECT_EQ(encoded(implicitOne, &c), "A5 03 02 01 07");
    Bytes badTag = hex("1F 80 05 00");
    AsnOpenType bad{0, 4, badTag.data(), nullptr};
    EXPECT_EQ(encode(implicitOne, &bad), asn_message(92)->returnCode);
    EXPECT_EQ(message(), 92);
    int64_t value = 7;
    AsnOpenType decoded{0, 0, nullptr, &value};
    EXPECT_EQ(encode(explicitOne, &decoded), asn_message(91)->returnCode);
    EXPECT_EQ(message(), 91);
    ctx.encodeFlags |= ber_encoder::ENC_DECODED_KNOWN;
    EXPECT_EQ(encoded(explicitOne, &decoded), "A5 03 02 01 07");
}

struct Containing {
    AsnOctets encoding;
    const void *decoded;
};
struct ContainingBits {
    AsnBits encoding;
    const void *decoded;
};

TEST_F(Structures, ContainedValuesAreEncodedInPlace) {
    uint16_t i = integer();
    uint16_t os = t.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data)), {universal(4)});
    uint16_t bs = t.add(desc_of(KIND_BIT_STRING, sizeof(AsnBits), 4, offsetof(AsnBits, bits)), {universal(3)});
    AsnTypeDesc choiceDesc = desc_of(KIND_CHOICE, sizeof(Choice), 4, offsetof(Choice, u));
    choiceDesc.count = 1;
    choiceDesc.first = t.components({comp(offsetof(Choice, u), i)});
    uint16_t choice = t.add(choiceDesc, {});
    auto containing = [&](uint16_t stringType, uint32_t size, uint32_t decodedAt, uint16_t contained) {
        AsnTypeDesc d = desc_of(KIND_CONTAINING, size, contained, 0);
        d.count = 2;
        d.first = t.components({comp(0, stringType), comp(decodedAt, i)});
        return t.add(d, {universal(stringType == os ? 4 : 3)});
    };
    uint16_t inOctets = containing(os, sizeof(Containing), offsetof(Containing, decoded), i);
    uint16_t inBits = containing(bs, sizeof(ContainingBits), offsetof(ContainingBits, decoded), i);
    uint16_t failing = containing(os, sizeof(Containing), offsetof(Containing, decoded), choice);
    ready();
    int64_t five = 5;
    Containing v{{0, nullptr}, &five};
    EXPECT_EQ(encoded(inOctets, &v), "04 03 02 01 05");
    EXPECT_EQ(v.encoding.length, 0u);
    EXPECT_EQ(v.encoding.data, nullptr);
    ContainingBits b{{0, nullptr}, &five};
    EXPECT_EQ(encoded(inBits, &b), "03 04 00 02 01 05");
    Bytes given = hex("05 00");
    Containing withEncoding{{2, given.data()}, &five};
    EXPECT_EQ(encoded(inOctets, &withEncoding), "04 02 05 00") << "an encoding already held is written as it is";
    Choice none{0, {}};
    Containing bad{{0, nullptr}, &none};
    EXPECT_EQ(encode(failing, &bad), ASN_RC_COMPONENT_ERROR);
    EXPECT_EQ(bad.encoding.data, nullptr);
    EXPECT_EQ(bad.encoding.length, 0u);
    EXPECT_NE(std::string(ctx.diagText).find("0008"), std::string::npos) << ctx.diagText;
    rules(ASN_CER);
    EXPECT_EQ(encoded(inOctets, &v), "04 03 02 01 05");
}

struct Piece {
    Piece *next;
    uint32_t length;
    const unsigned char *data;
};
struct TextPiece {
    TextPiece *next;
    char text[8];
};

TEST_F(Structures, StringsHeldAsPieces) {
    uint16_t octetPieces = t.add(desc_of(31, sizeof(void *), 4, offsetof(Piece, data)), {universal(4)});
    uint16_t bitPieces = t.add(desc_of(33, sizeof(void *), 4, offsetof(Piece, data)), {universal(3)});
    AsnTypeDesc text = desc_of(36, sizeof(void *), 0, offsetof(TextPiece, text));
    text.lookupIndex = 22;
    uint16_t textPieces = t.add(text, {universal(22)});
    ready();
    Bytes ab = {'A', 'B'}, cde = {'C', 'D', 'E'};
    Piece p2{nullptr, 3, cde.data()}, p1{&p2, 2, ab.data()};
    Piece *head = &p1;
    EXPECT_EQ(encoded(octetPieces, &head), "04 05 41 42 43 44 45");
    rules(ASN_CER);
    EXPECT_EQ(encoded(octetPieces, &head), "04 05 41 42 43 44 45");
    rules(ASN_BER);
    ctx.encodeFlags |= ber_encoder::ENC_INDEFINITE;
    EXPECT_EQ(encoded(octetPieces, &head), "24 80 04 02 41 42 04 03 43 44 45 00 00");
    ctx.encodeFlags &= ~ber_encoder::ENC_INDEFINITE;
    EXPECT_EQ(encoded(octetPieces, &head), "04 05 41 42 43 44 45");
    // Segments of 1000 octets run across the pieces under CER.
    Bytes big(600, 0x11);
    Piece b2{nullptr, 600, big.data()}, b1{&b2, 600, big.data()};
    Piece *bigHead = &b1;
    rules(ASN_CER);
    ASSERT_EQ(encode(octetPieces, &bigHead), 0);
    ASSERT_EQ(octets.size(), 2u + 4 + 1000 + 3 + 200 + 2);
    EXPECT_EQ(hex_of(octets.data(), 6), "24 80 04 82 03 E8");
    EXPECT_EQ(hex_of(octets.data() + 1006, 3), "04 81 C8");
    // BIT STRING pieces: one unused-bits octet; only the last piece may end inside an octet.
    Bytes bitsA = {0xAB}, bitsB = {0xFF};
    Piece q2{nullptr, 4, bitsB.data()}, q1{&q2, 8, bitsA.data()};
    Piece *bits = &q1;
    rules(ASN_DER);
    EXPECT_EQ(encoded(bitPieces, &bits), "03 03 04 AB F0");
    rules(ASN_CER);
    EXPECT_EQ(encoded(bitPieces, &bits), "03 03 04 AB F0");
    rules(ASN_BER);
    ctx.encodeFlags |= ber_encoder::ENC_INDEFINITE;
    EXPECT_EQ(encoded(bitPieces, &bits), "23 80 03 02 00 AB 03 02 04 F0 00 00");
    ctx.encodeFlags &= ~ber_encoder::ENC_INDEFINITE;
    q1.length = 7;
    EXPECT_EQ(encode(bitPieces, &bits), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 184);
    TextPiece t2{nullptr, "lo"}, t1{&t2, "hel"};
    TextPiece *words = &t1;
    rules(ASN_DER);
    EXPECT_EQ(encoded(textPieces, &words), "16 05 68 65 6C 6C 6F");
}

TEST_F(Structures, ContentsInTheExternalStore) {
    uint16_t os = t.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data),
                                DESC_DEFINITE_LENGTHS | DESC_EXTERNAL_STORE),
                        {universal(4)});
    ready();
    Bytes data(1500, 0x33);
    AsnOctets v{3, data.data()};
    EXPECT_EQ(encoded(os, &v), "04 03 33 33 33");
    rules(ASN_CER);
    EXPECT_EQ(encoded(os, &v), "04 03 33 33 33");
    v.length = 1500;
    EXPECT_EQ(encode(os, &v), ASN_RC_DATA_ERROR) << "CER cannot cut external contents into segments";
    EXPECT_EQ(message(), 153);
}

TEST_F(Structures, WhereTheEncodingLandsInTheCallersBuffer) {
    uint16_t os = t.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data)), {universal(4)});
    ready();
    Bytes data(28, 0x44);
    AsnOctets v{28, data.data()};  // a 30-octet encoding
    unsigned char buffer[100];
    auto place = [&](int r, uint32_t flags, uint32_t size) -> long {
        rules(r);
        ctx.encodeFlags = flags;
        AsnBuffer out{size, buffer};
        int rc = asn_encode(&ctx, os, &v, &out);
        ctx.encodeFlags = 0;
        if (rc != 0) {
            EXPECT_EQ(out.length, 0u);
            return -rc;
        }
        EXPECT_EQ(out.length, 30u);
        EXPECT_EQ(hex_of(out.data, 2), "04 1C");
        return out.data - buffer;
    };
    EXPECT_EQ(place(ASN_DER, 0, 100), 70);
    EXPECT_EQ(place(ASN_DER, ber_encoder::ENC_MOVE_TO_START, 100), 0);
    EXPECT_EQ(place(ASN_CER, 0, 100), 0);
    EXPECT_EQ(place(ASN_CER, ber_encoder::ENC_MOVE_TO_END, 100), 70);
    EXPECT_EQ(place(ASN_DER, 0, 30), 0) << "exactly the encoding's length";
    EXPECT_EQ(place(ASN_DER, 0, 29), -ASN_RC_BUFFER_FULL);
    EXPECT_EQ(place(ASN_CER, 0, 29), -ASN_RC_BUFFER_FULL);
    EXPECT_TRUE(counter.live.empty());
}

}  // namespace
