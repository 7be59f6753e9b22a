// A schema table built by hand with a type of every value kind the
// library's own table does not use, and the records those types describe:
// shared by the kinds tests and the kinds fuzz target.
#ifndef KORVAN_ASN_KINDS_TABLE_H
#define KORVAN_ASN_KINDS_TABLE_H

#include <cstddef>
#include <cstdint>

#include "../schema_builder.h"
#include "asn_table.h"
#include "asn_values.h"

namespace kindstable {

using asntest::context;
using asntest::universal;

// --- value records of the hand-built types ---------------------------------------------
struct ArcsInline {
    uint16_t count;
    uint32_t arcs[8];
};
struct ArcNode {
    ArcNode *next;
    uint32_t arc;
};
struct ArcsPointer {
    uint16_t count;
    uint32_t *arcs;
};
struct BitsInline {
    uint32_t bits;
    unsigned char data[2];
};
struct OctetsInline {
    uint32_t count;
    unsigned char data[8];
};
struct OidInline {
    uint16_t length;
    unsigned char bytes[16];
};
struct CountedPiece {
    CountedPiece *next;
    uint32_t length;
    unsigned char *data;
};
struct InlinePiece {
    InlinePiece *next;
    uint32_t length;
    unsigned char data[1];
};
struct TextPiece {
    TextPiece *next;
    char text[1];
};
struct CountedPiece2 {
    CountedPiece2 *next, *previous;
    uint32_t length;
    unsigned char *data;
};
struct InlinePiece2 {
    InlinePiece2 *next, *previous;
    uint32_t length;
    unsigned char data[1];
};
struct TextPiece2 {
    TextPiece2 *next, *previous;
    char text[1];
};
struct IntNode {
    IntNode *next;
    int32_t value;
};
struct IntNode2 {
    IntNode2 *next, *previous;
    int32_t value;
};
struct IntHead {
    IntNode2 *first, *last;
};
struct IntArray {
    uint32_t count;
    int32_t *elements;
};
struct IntInline {
    uint32_t count;
    int32_t elements[4];
};
struct OpenNode {
    OpenNode *next;
    uint32_t length;
    unsigned char *encoding;
};
struct TypedOpen {
    int32_t pdu;
    uint32_t length;
    unsigned char *encoding;
    void *decoded;
    uint32_t start;
};
struct Containing {
    AsnOctets encoded;
    int32_t *decoded;
};
struct Holder {
    AsnBits presence;
    struct {
        uint32_t count;
        AsnOpen *entries;
    } unknown;
};
struct WithHolder {
    uint8_t present;
    int32_t a;
    int32_t b;
    Holder extensions;
};
struct Grouped {
    uint8_t present;
    int32_t a;
    int32_t g1;
    int32_t g2;
};
struct UnknownAlternative {
    uint32_t tag;
    AsnOpen encoding;
};
struct Choice {
    uint16_t choice;
    union {
        int32_t x;
        UnknownAlternative unknown;
    } u;
};
struct InPlace {
    uint8_t present;
    BitsInline bits;
    OctetsInline octets;
    char text[8];
    IntInline numbers;
};

// A descriptor with the fields records, lists and strings need besides desc_of's.
inline AsnTypeDesc desc(uint32_t kind, uint32_t size, int32_t bound = -1, uint16_t lengthWidth = 0,
                        uint16_t dataOffset = 0, uint32_t count = 0, uint16_t first = 0,
                        uint16_t flags = DESC_DEFINITE_LENGTHS, uint32_t lookup = 0) {
    AsnTypeDesc d = asntest::desc_of(kind, size, lengthWidth, dataOffset, flags, bound);
    d.lookupIndex = lookup;
    d.count = count;
    d.first = first;
    return d;
}

constexpr uint16_t kFlags = DESC_DEFINITE_LENGTHS;
constexpr uint16_t P = sizeof(void *);

// The types of the tests, PDU numbers being descriptor indexes.
struct Kinds {
    asntest::MiniTable t;
    uint16_t int32, octets, arcsInline, arcsList, arcsPointer, bitsInline, octetsInline, charsInline, oidInline,
        textInline, textPointer, fixedBits, fixedChars, pieces31, pieces32, pieces33, pieces36, pieces38, pieces41,
        pieces43, date, timeOfDay, dateTime, duration, list, dlist, headed, counted, inlineArray, pointerArray,
        setArray, any, openList, typed, typedTagged, retagged, retaggedExplicit, containing, bits, holderSeq,
        plainExtensible, grouped, choice, external, inPlace, enumIndex, explicitInt;
    const AsnSpecHeader *header;

    Kinds() {
        int32 = t.add(desc(KIND_INTEGER, 4, -1, 4), {universal(2)});
        octets = t.add(desc(KIND_OCTET_STRING, sizeof(AsnOctets), -1, 4, offsetof(AsnOctets, data)), {universal(4)});
        arcsInline = t.add(desc(KIND_OID_ARCS_INLINE, sizeof(ArcsInline), 8, 4, offsetof(ArcsInline, arcs), 4, 0,
                                kFlags | DESC_SIZE_BOUND),
                           {universal(6)});
        arcsList = t.add(desc(KIND_OID_ARCS_LIST, P, -1, 4, offsetof(ArcNode, arc), 4), {universal(6)});
        arcsPointer = t.add(desc(KIND_OID_ARCS_POINTER, sizeof(ArcsPointer), -1, 4, offsetof(ArcsPointer, arcs), 4),
                            {universal(6)});
        bitsInline =
            t.add(desc(KIND_BIT_STRING_INLINE, sizeof(BitsInline), 16, 4, offsetof(BitsInline, data)), {universal(3)});
        octetsInline = t.add(desc(KIND_OCTET_STRING_INLINE, sizeof(OctetsInline), 8, 4, offsetof(OctetsInline, data)),
                             {universal(4)});
        charsInline =
            t.add(desc(KIND_CHAR_INLINE, sizeof(OctetsInline), 8, 4, offsetof(OctetsInline, data), 0, 0, kFlags, 19),
                  {universal(19)});
        oidInline = t.add(desc(KIND_OBJECT_IDENTIFIER, sizeof(OidInline), 16, 2, offsetof(OidInline, bytes), 2, 0,
                               kFlags | DESC_SIZE_BOUND),
                          {universal(6)});
        textInline = t.add(desc(KIND_CHAR_STRING, 8, 8, 0, 0, 0, 0, kFlags | DESC_SIZE_BOUND, 22), {universal(22)});
        textPointer = t.add(desc(KIND_CHAR_STRING, P, -1, 0, 0, 0, 0, kFlags | DESC_POINTER, 22), {universal(22)});
        fixedBits = t.add(desc(KIND_BIT_STRING_FIXED, 2, 12), {universal(3)});
        fixedChars = t.add(desc(KIND_CHAR_FIXED, 4, 4, 0, 0, 0, 0, kFlags, 19), {universal(19)});
        pieces31 = t.add(desc(31, P, -1, 4, offsetof(CountedPiece, data)), {universal(4)});
        pieces32 = t.add(desc(32, P, -1, 4, offsetof(InlinePiece, data)), {universal(4)});
        pieces33 = t.add(desc(33, P, -1, 4, offsetof(CountedPiece, data)), {universal(3)});
        pieces36 = t.add(desc(36, P, -1, 0, offsetof(TextPiece, text), 0, 0, kFlags, 22), {universal(22)});
        pieces38 = t.add(desc(38, P, -1, 4, offsetof(CountedPiece2, data)), {universal(4)});
        pieces41 = t.add(desc(41, P, -1, 4, offsetof(InlinePiece2, data)), {universal(3)});
        pieces43 = t.add(desc(43, P, -1, 0, offsetof(TextPiece2, text), 0, 0, kFlags, 22), {universal(22)});
        date = t.add(desc(KIND_TIME_TEXT, P, -1, 0, 0, 0, 0, kFlags | DESC_POINTER, 31), {universal(31)});
        timeOfDay = t.add(desc(KIND_TIME_TEXT, P, -1, 0, 0, 0, 0, kFlags | DESC_POINTER, 32), {universal(32)});
        dateTime = t.add(desc(KIND_TIME_TEXT, P, -1, 0, 0, 0, 0, kFlags | DESC_POINTER, 33), {universal(33)});
        duration = t.add(desc(KIND_TIME_TEXT, P, -1, 0, 0, 0, 0, kFlags | DESC_POINTER, 34), {universal(34)});
        list = t.add(desc(KIND_SEQUENCE_OF, P, -1, 0, offsetof(IntNode, value), 4, int32), {universal(16)});
        dlist = t.add(desc(KIND_SEQUENCE_OF_DLIST, P, -1, 0, offsetof(IntNode2, value), 4, int32), {universal(16)});
        headed = t.add(desc(KIND_SEQUENCE_OF_HEADED, sizeof(IntHead), -1, 0, offsetof(IntNode2, value), 4, int32),
                       {universal(16)});
        counted = t.add(desc(KIND_SEQUENCE_OF_POINTER, sizeof(IntArray), -1, 4, offsetof(IntArray, elements), 4, int32),
                        {universal(16)});
        inlineArray = t.add(desc(KIND_SEQUENCE_OF_ARRAY, sizeof(IntInline), 4, 4, offsetof(IntInline, elements), 4,
                                 int32, kFlags | DESC_SIZE_BOUND),
                            {universal(16)});
        pointerArray = t.add(
            desc(KIND_SEQUENCE_OF_ARRAY, P, -1, 4, offsetof(IntInline, elements), 4, int32, kFlags | DESC_POINTER),
            {universal(16)});
        setArray = t.add(desc(KIND_SET_OF_ARRAY, sizeof(IntInline), 4, 4, offsetof(IntInline, elements), 4, int32,
                              kFlags | DESC_SIZE_BOUND),
                         {universal(17)});
        any = t.add(desc(KIND_ANY, sizeof(AsnOpen), -1, 4, offsetof(AsnOpen, encoding)));
        openList = t.add(desc(45, P, -1, 4, offsetof(OpenNode, encoding)));
        typed = t.add(desc(KIND_OPEN_CONTAINED, sizeof(TypedOpen), -1, 0, 0, 0, int32), {universal(2)});
        typedTagged =
            t.add(desc(KIND_OPEN_CONTAINED_ALT, sizeof(TypedOpen), -1, 0, 0, 0, int32), {context(0), universal(2)});
        // Re-tagged (dataOffset bit 0): [5] stands in place of the INTEGER's own tag.
        retagged = t.add(desc(KIND_OPEN_CONTAINED, sizeof(TypedOpen), -1, 0, 1, 0, int32), {context(5)});
        retaggedExplicit =
            t.add(desc(KIND_OPEN_CONTAINED_ALT, sizeof(TypedOpen), -1, 0, 1, 0, int32), {context(0), context(5)});
        uint16_t containingComps = t.components(
            {{offsetof(Containing, encoded), octets, -1, 0, 0}, {offsetof(Containing, decoded), int32, -1, 0, 0}});
        containing = t.add(desc(KIND_CONTAINING, sizeof(Containing), -1, int32, 0, 2, containingComps), {universal(4)});
        bits = t.add(desc(KIND_BIT_STRING, sizeof(AsnBits), -1, 4, offsetof(AsnBits, bits)), {universal(3)});
        explicitInt = t.add(desc(KIND_INTEGER, 4, -1, 4), {context(0), universal(2)});
        build_records();
        external = t.add(desc(KIND_OCTET_STRING, sizeof(AsnOctets), -1, 4, offsetof(AsnOctets, data), 0, 0,
                              kFlags | DESC_EXTERNAL_STORE),
                         {universal(4)});
        t.flags(TABLE_NO_PER | TABLE_NO_ALPHABET_INDEX | TABLE_KEEP_UNKNOWN_EXTENSIONS | TABLE_ENUM_AS_INDEX);
        header = t.header();
    }

    void build_records() {
        // The holder of unknown extensions: {presence bits; counted array of encodings}.
        uint16_t array = t.add(desc(KIND_SEQUENCE_OF_POINTER, sizeof(Holder::unknown), -1, 4,
                                    offsetof(decltype(Holder::unknown), entries), sizeof(AsnOpen), any));
        uint16_t holderComps =
            t.components({{offsetof(Holder, presence), bits, -1, 0, 0}, {offsetof(Holder, unknown), array, -1, 0, 0}});
        uint16_t holder = t.add(desc(KIND_SEQUENCE, sizeof(Holder), -1, 0, 0, 2, holderComps));
        uint16_t taggedInt = t.add(desc(KIND_INTEGER, 4, -1, 4), {context(1)});
        uint16_t holderSeqComps =
            t.components({{offsetof(WithHolder, a), int32, -1, 0, 0},
                          {offsetof(WithHolder, b), taggedInt, 0, 0, COMP_OPTIONAL},
                          {offsetof(WithHolder, extensions), holder, 1, 0, COMP_OPTIONAL | COMP_EXTENSION}});
        uint32_t pos1 = t.lookup({{universal(2), 1}});
        uint32_t pos2 = t.lookup({{context(1), 2}});
        uint32_t pos3 = t.lookup({});
        holderSeq = t.add(desc(KIND_SEQUENCE, sizeof(WithHolder), -1, 1, 0, 3, holderSeqComps, kFlags | DESC_EXTENSIBLE,
                               t.positions({pos1, pos2, pos3})),
                          {universal(16)});
        // An extensible SEQUENCE with no holder: unknown additions are skipped.
        uint16_t plainComps = t.components({{offsetof(WithHolder, a), int32, -1, 0, 0}});
        plainExtensible = t.add(desc(KIND_SEQUENCE, sizeof(WithHolder), -1, 0, 0, 1, plainComps,
                                     kFlags | DESC_EXTENSIBLE, t.positions({pos1})),
                                {universal(16)});
        // An extension addition group {g1, g2}: g2 is mandatory within it.
        uint16_t g1 = t.add(desc(KIND_INTEGER, 4, -1, 4), {context(0)});
        uint16_t groupComps =
            t.components({{offsetof(Grouped, a), int32, -1, 0, 0},
                          {offsetof(Grouped, g1), g1, 0, 0, COMP_OPTIONAL | COMP_EXTENSION | COMP_EXTENSION_GROUP},
                          {offsetof(Grouped, g2), taggedInt, 1, 0, COMP_EXTENSION_GROUP}});
        uint32_t gpos2 = t.lookup({{context(0), 2}, {context(1), 3}});
        uint32_t gpos3 = t.lookup({{context(1), 3}});
        grouped = t.add(desc(KIND_SEQUENCE, sizeof(Grouped), -1, 1, 0, 3, groupComps, kFlags | DESC_EXTENSIBLE,
                             t.positions({pos1, gpos2, gpos3})),
                        {universal(16)});
        // An extensible CHOICE whose last alternative keeps an unknown one.
        uint16_t tagNumber = t.add(desc(KIND_UNSIGNED, 4, -1, 4));
        uint16_t unknownComps = t.components({{offsetof(UnknownAlternative, tag), tagNumber, -1, 0, 0},
                                              {offsetof(UnknownAlternative, encoding), any, -1, 0, 0}});
        uint16_t unknown = t.add(desc(KIND_SEQUENCE, sizeof(UnknownAlternative), -1, 0, 0, 2, unknownComps));
        uint16_t x = t.add(desc(KIND_INTEGER, 4, -1, 4), {context(0)});
        uint16_t choiceComps =
            t.components({{offsetof(Choice, u), x, -1, 0, 0}, {offsetof(Choice, u), unknown, -1, 0, 0}});
        choice = t.add(desc(KIND_CHOICE, sizeof(Choice), -1, 2, offsetof(Choice, u), 2, choiceComps,
                            kFlags | DESC_EXTENSIBLE, t.lookup({{context(0), 1}})));
        // Inline forms held in place inside their parent.
        uint16_t bitsField =
            t.add(desc(KIND_BIT_STRING_INLINE, sizeof(BitsInline), 16, 4, offsetof(BitsInline, data)), {context(0)});
        uint16_t octetsField = t.add(
            desc(KIND_OCTET_STRING_INLINE, sizeof(OctetsInline), 8, 4, offsetof(OctetsInline, data)), {context(1)});
        uint16_t textField =
            t.add(desc(KIND_CHAR_STRING, 8, 8, 0, 0, 0, 0, kFlags | DESC_SIZE_BOUND, 22), {context(2)});
        uint16_t numbersField = t.add(desc(KIND_SEQUENCE_OF_ARRAY, sizeof(IntInline), 4, 4,
                                           offsetof(IntInline, elements), 4, int32, kFlags | DESC_SIZE_BOUND),
                                      {context(3)});
        uint16_t inPlaceComps = t.components({{offsetof(InPlace, bits), bitsField, -1, 0, 0},
                                              {offsetof(InPlace, octets), octetsField, -1, 0, 0},
                                              {offsetof(InPlace, text), textField, -1, 0, 0},
                                              {offsetof(InPlace, numbers), numbersField, 0, 0, COMP_OPTIONAL}});
        inPlace = t.add(desc(KIND_SEQUENCE, sizeof(InPlace), -1, 1, 0, 4, inPlaceComps, kFlags,
                             t.positions({t.lookup({{context(0), 1}}), t.lookup({{context(1), 2}}),
                                          t.lookup({{context(2), 3}}), t.lookup({{context(3), 4}})})),
                        {universal(16)});
        static const int32_t kEnumerators[] = {-1, 5, 9};
        uint16_t list = t.number(3);
        t.value(kEnumerators);
        enumIndex = t.add(desc(KIND_ENUMERATED_SIGNED, 4, 3, 4, 0, 0, list), {universal(10)});
    }
};

}  // namespace kindstable

#endif
