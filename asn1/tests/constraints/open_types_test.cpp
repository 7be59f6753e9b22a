// Open types resolved while decoding (call flag 0x2000) on a small table of
// relation types: a referenced component before or after its open type,
// inner objects with at-notation relative to them, the end-of-decode pass,
// a component that never appears, and what every failed allocation leaves.
#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "../schema_builder.h"
#include "asn_free.h"
#include "ber_decoder.h"
#include "check_test_support.h"
#include "entries.h"

namespace {

using namespace cktest;
using asntest::Bytes;
using asntest::context;
using asntest::hex;
using asntest::tlv;
using asntest::universal;

// Every record and open type description in this fixture uses definite lengths; kOuter and
// kInnerObject build on this word.
constexpr uint16_t kFlags = DESC_DEFINITE_LENGTHS;
// AlgId, Reversed, Outer and TwoSteps carry this word; each holds a table-referenced component and
// open types that name it.
constexpr uint16_t kOuter = kFlags | DESC_RELATION_OUTER | 0x0400;
// Sub and Item set both relation flags. The at-notation that InnerObjectsAndTheirAtNotation
// resolves, relative to an item or from inside it, runs through these two records.
constexpr uint16_t kInnerObject = kFlags | DESC_RELATION_OUTER | DESC_RELATION_INNER | 0x0400;

// --- records ------------------------------------------------------------------------------
struct Object {  // the class: &id (unique) and &Type
    // SetUp flags id as COMP_UNIQUE; type holds the table index of the type the object names,
    // int32 or pair.
    int32_t id;
    uint16_t type;
};
struct Pair {
    int32_t a;
};
struct AlgId {  // { alg INTEGER, params [0] ALG.&Type({Algs}{@alg}), after [6] INTEGER OPTIONAL }
    uint8_t present;
    int32_t alg;
    AsnOpenType params;
    int32_t after;
};
struct Reversed {  // { params [0] ALG.&Type({Algs}{@alg}), alg INTEGER OPTIONAL / DEFAULT 1 }
    uint8_t present;
    AsnOpenType params;
    int32_t alg;
};
struct Sub {  // an inner object: { up [3] ALG.&Type({Algs}{the enclosing item's kind}) }
    AsnOpenType up;
};
struct Item {  // an inner object: { kind, sub [4] Sub, own [1] (@kind), shared [2] (@outermost alg) }
    int32_t kind;
    AsnOpenType own;
    AsnOpenType shared;
    Sub sub;
};
// The SEQUENCE OF description for items reads each element at offsetof(ItemNode, value), and count
// gives it sizeof(Item) as the element size.
struct ItemNode {
    ItemNode *next;
    Item value;
};
struct Outer {  // { alg INTEGER, items SEQUENCE OF Item }
    int32_t alg;
    ItemNode *items;
};
struct AlgIdArray {  // SEQUENCE OF AlgId, held as a counted array
    uint32_t count;
    AlgId *elements;
};
struct TwoSteps {  // { a, b, params [0] (@a and @b) }
    int32_t a;
    int32_t b;
    AsnOpenType params;
};

// count is the number of components, first is the index of the first one, and lookup is a
// tag-position table. For example, Pair is record(KIND_SEQUENCE, sizeof(Pair), 0, 1, pairComps,
// kFlags, ...): one component, starting at pairComps.
AsnTypeDesc record(uint32_t kind, uint32_t size, uint16_t lengthWidth, uint32_t count, uint16_t first, uint16_t flags,
                   uint32_t lookup = 0) {
    AsnTypeDesc d = desc_of(kind, size, lengthWidth, 0, flags);
    d.count = count;
    d.first = first;
    d.lookupIndex = lookup;
    return d;
}

// The length field is 4 bytes wide and the data pointer is read at the encoding member. firstEntry
// is the CK_RELATION entry that relation() returns, or 12 for TwoSteps.
AsnTypeDesc open_type(uint16_t firstEntry) {
    return constrained(desc_of(KIND_OPEN_TYPE, sizeof(AsnOpenType), 4, offsetof(AsnOpenType, encoding)), firstEntry);
}

// Entry 11 takes the address of the fixture's one instance as its AT_RELATIVE argument. SetUp
// fills it as {itemComps, idField, 1}, so Sub's up reaches the kind of the enclosing Item one
// level out.
struct RelativeStep {
    uint16_t component, classField, levelsUp;
};

// The DEFAULT of alg in reversedDefault. Object 1 in {Algs} names int32, so a missing alg decodes
// params as INTEGER.
const int32_t kDefaultAlgorithm = 1;

class OpenTypes : public CheckContext {
protected:
    void SetUp() override {
        MiniTable &t = table;
        // int32 is both a plain component type and the &Type of object 1, so pdu == int32 is how
        // the tests recognise an INTEGER resolution.
        int32 = t.add(desc_of(KIND_INTEGER, 4, 4), {universal(2)});
        // typeField is a class field of width 2. classComps + 1 is its component, and
        // entries[kSetReference] names that column.
        uint16_t typeField = t.add(desc_of(KIND_CLASS_FIELD, 2));
        uint16_t classComps = t.components(
            {{offsetof(Object, id), int32, -1, 0, COMP_UNIQUE}, {offsetof(Object, type), typeField, -1, 0, 0}});
        // idField is the &id column. Every relation step pairs it with its referenced component
        // through pair_of(component, idField).
        idField = classComps;
        uint16_t cls = t.add(record(KIND_CLASS, sizeof(Object), 0, 2, classComps, kFlags));
        uint16_t pairComps = t.components({{offsetof(Pair, a), int32, -1, 0, 0}});
        pair = t.add(
            record(KIND_SEQUENCE, sizeof(Pair), 0, 1, pairComps, kFlags, t.positions({t.lookup({{universal(2), 1}})})),
            {universal(16)});
        // The object set {Algs}: 1 -> INTEGER, 2 -> Pair.
        objects[0] = {1, int32};
        objects[1] = {2, pair};
        // Each node points at one object and at the other node. Only addresses are taken here, so
        // filling nodes[1] first is harmless. sets[0].first starts the walk at nodes[0], object 1.
        nodes[1] = {nullptr, &objects[1], &nodes[0], 0};
        nodes[0] = {&nodes[1], &objects[0], nullptr, 0};
        sets[0] = {};
        sets[0].first = &nodes[0];
        sets[0].classIndex = cls;
        // The object arrays are fixture members, so the pointers registered here stay valid for
        // the whole test.
        t.object_sets(sets, 1);

        // Constraint entries; the component indexes they name are filled below.
        std::vector<ConstraintEntry> entries(32);
        // Each relation takes two slots. At index at is the CK_RELATION head, whose argument packs
        // its first step (at + 1) low and the set reference high. At index at + 1 is its only
        // step. For example, relation(0, ...) fills 0 and 1 and returns 0 for open_type.
        auto relation = [&](uint32_t at, uint8_t stepOp, uint32_t stepArg) {
            entries[at] = entry(LINK_END, CK_RELATION, pair_of(at + 1, kSetReference));
            entries[at + 1] = entry(LINK_END, stepOp, stepArg);
            return static_cast<uint16_t>(at);
        };
        // A [6]-tagged INTEGER, used by AlgId.after and TwoSteps.b.
        uint16_t anyInt = t.add(desc_of(KIND_INTEGER, 4, 4), {context(6)});

        // AlgId: the algorithm before its parameters.
        uint16_t algIdComps = t.components({{offsetof(AlgId, alg), int32, -1, 0, COMP_TABLE_REFERENCED},
                                            {offsetof(AlgId, params), 0, -1, 0, 0},
                                            {offsetof(AlgId, after), anyInt, 0, 0, COMP_OPTIONAL}});
        // The AT_CURRENT step pairs alg (algIdComps) with &id. params therefore decodes as the
        // &Type of the object whose id equals alg, and alg precedes it in the encoding.
        t.component(algIdComps + 1).type =
            t.add(open_type(relation(0, AT_CURRENT, pair_of(algIdComps, idField))), {context(0)});
        algId = t.add(record(KIND_SEQUENCE, sizeof(AlgId), 1, 3, algIdComps, kOuter,
                             t.positions({t.lookup({{universal(2), 1}}), t.lookup({{context(0), 2}}),
                                          t.lookup({{context(6), 3}})})),
                      {universal(16)});

        // For a pointer SEQUENCE OF, count carries the element size and first the element type,
        // here AlgId. The elements land in one counted array.
        AsnTypeDesc array = desc_of(KIND_SEQUENCE_OF_POINTER, sizeof(AlgIdArray), 4, offsetof(AlgIdArray, elements));
        array.count = sizeof(AlgId);
        array.first = algId;
        algIds = t.add(array, {universal(16)});

        // Reversed: the algorithm after the parameters, optional; and with a DEFAULT.
        for (int withDefault = 0; withDefault < 2; ++withDefault) {
            uint16_t flags = COMP_TABLE_REFERENCED | COMP_OPTIONAL | (withDefault ? COMP_DEFAULT : 0);
            uint16_t nameIndex = withDefault ? t.value(&kDefaultAlgorithm) : 0;
            uint16_t comps = t.components(
                {{offsetof(Reversed, params), 0, -1, 0, 0}, {offsetof(Reversed, alg), int32, 0, nameIndex, flags}});
            t.component(comps).type =
                t.add(open_type(relation(2 + 2 * withDefault, AT_CURRENT, pair_of(comps + 1, idField))), {context(0)});
            uint16_t type = t.add(record(KIND_SEQUENCE, sizeof(Reversed), 1, 2, comps, kOuter,
                                         t.positions({t.lookup({{context(0), 1}}), t.lookup({{universal(2), 2}})})),
                                  {universal(16)});
            (withDefault ? reversedDefault : reversed) = type;
        }

        // Outer { alg, items SEQUENCE OF Item { kind, sub Sub { up }, own, shared } }: own
        // comes after the inner object sub, whose end gives the item back its id.
        uint16_t outerComps = t.components(
            {{offsetof(Outer, alg), int32, -1, 0, COMP_TABLE_REFERENCED}, {offsetof(Outer, items), 0, -1, 0, 0}});
        uint16_t itemComps = t.components({{offsetof(Item, kind), int32, -1, 0, COMP_TABLE_REFERENCED},
                                           {offsetof(Item, sub), 0, -1, 0, 0},
                                           {offsetof(Item, own), 0, -1, 0, 0},
                                           {offsetof(Item, shared), 0, -1, 0, 0}});
        // Sub's up names Item's kind (itemComps) one level up, not a component of Sub itself.
        relative = {static_cast<uint16_t>(itemComps), idField, 1};
        uint16_t subComps = t.components({{offsetof(Sub, up), 0, -1, 0, 0}});
        // relation() writes a placeholder step into slot 11, and the next statement overwrites it.
        t.component(subComps).type = t.add(open_type(relation(10, AT_RELATIVE, 0)), {context(3)});
        // The argument is the address of the member relative, which must stay in place as long as
        // ctx uses these entries.
        entries[11] = entry(LINK_END, AT_RELATIVE, static_cast<const void *>(&relative));
        uint16_t sub = t.add(record(KIND_SEQUENCE, sizeof(Sub), 0, 1, subComps, kInnerObject,
                                    t.positions({t.lookup({{context(3), 1}})})),
                             {context(4)});
        t.component(itemComps + 1).type = sub;
        // own steps to kind in the same Item; shared steps with AT_OUTERMOST to alg of the Outer
        // record.
        t.component(itemComps + 2).type =
            t.add(open_type(relation(6, AT_CURRENT, pair_of(itemComps, idField))), {context(1)});
        t.component(itemComps + 3).type =
            t.add(open_type(relation(8, AT_OUTERMOST, pair_of(outerComps, idField))), {context(2)});
        uint16_t item = t.add(record(KIND_SEQUENCE, sizeof(Item), 0, 4, itemComps, kInnerObject,
                                     t.positions({t.lookup({{universal(2), 1}}), t.lookup({{context(4), 2}}),
                                                  t.lookup({{context(1), 3}}), t.lookup({{context(2), 4}})})),
                              {universal(16)});
        // A linked SEQUENCE OF with sizeof(void *) slots: values sit at offsetof(ItemNode, value),
        // count gives the Item size, and first the Item type.
        AsnTypeDesc items = desc_of(KIND_SEQUENCE_OF, sizeof(void *), 0, offsetof(ItemNode, value));
        items.count = sizeof(Item);
        items.first = item;
        t.component(outerComps + 1).type = t.add(items, {universal(16)});
        outer = t.add(record(KIND_SEQUENCE, sizeof(Outer), 0, 2, outerComps, kOuter,
                             t.positions({t.lookup({{universal(2), 1}}), t.lookup({{universal(16), 2}})})),
                      {universal(16)});

        // TwoSteps: a relation of two at-notation steps.
        uint16_t twoComps = t.components({{offsetof(TwoSteps, a), int32, -1, 0, COMP_TABLE_REFERENCED},
                                          {offsetof(TwoSteps, b), anyInt, -1, 0, COMP_TABLE_REFERENCED},
                                          {offsetof(TwoSteps, params), 0, -1, 0, 0}});
        // relation() fills slots 12 and 13. Setting slot 13's link to LINK_AND continues the step
        // list into slot 14, which names b. The relation then has two steps.
        relation(12, AT_CURRENT, pair_of(twoComps, idField));
        entries[13].link = LINK_AND;
        entries[14] = entry(LINK_END, AT_CURRENT, pair_of(twoComps + 1, idField));
        // The return value of relation() was discarded above, so the head index 12 is passed
        // directly.
        t.component(twoComps + 2).type = t.add(open_type(12), {context(0)});
        twoSteps = t.add(record(KIND_SEQUENCE, sizeof(TwoSteps), 0, 3, twoComps, kOuter,
                                t.positions({t.lookup({{universal(2), 1}}), t.lookup({{context(6), 2}}),
                                             t.lookup({{context(0), 3}})})),
                         {universal(16)});

        // The set reference of every relation: the &Type column of {Algs}.
        entries[kSetReference] = entry(LINK_END, CK_TABLE, pair_of(classComps + 1, 0));
        // All 32 slots, including the patched 11, 13 and 14, must be set before init takes
        // ownership of the vector.
        init(std::move(entries));
        asn_set_rules(&ctx, ASN_DER);
        // The decoder alone: no constraint check after it.
        asn_set_decode_flags(&ctx, ctx.decodeFlags | ber::CALL_TABLE_CONSTRAINTS | FLAG_NO_CONSTRAINT_CHECK);
    }

    // The low half must fit in 16 bits. For example, pair_of(1, 31) = 0x1F0001.
    static uint32_t pair_of(uint32_t low, uint32_t high) { return low | high << 16; }

    // The runtime code; the value stays in *out (NULL after a failure).
    int decode(int pdu, const Bytes &bytes, void **out) {
        raised = {};
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<unsigned char *>(bytes.data())};
        *out = nullptr;
        return asn_decode(&ctx, &pdu, &in, out);
    }
    // Flags only accumulate. Loops that try 0 and then CALL_DEFER_OPEN_TYPES depend on that order,
    // because the second call cannot be undone by this helper.
    void add_flags(uint32_t flags) { asn_set_decode_flags(&ctx, ctx.decodeFlags | flags); }
    // Valid only after a resolution to int32, when decoded points at an int32_t.
    static int32_t int_of(const AsnOpenType &open) { return *static_cast<const int32_t *>(open.decoded); }
    // An open type left as its encoding, without a type number.
    static void expect_undecoded(const AsnOpenType &open, uint32_t length) {
        EXPECT_EQ(open.pdu, 0);
        EXPECT_EQ(open.decoded, nullptr);
        EXPECT_EQ(open.length, length);
        EXPECT_NE(open.encoding, nullptr);
    }

    static constexpr uint16_t kSetReference = 31;
    Object objects[2]{};
    AsnObjectNode nodes[2]{};
    AsnObjectSetDesc sets[1]{};
    RelativeStep relative{};
    // Table indexes of the PDUs, set by SetUp and used as the pdu argument of decode.
    uint16_t int32 = 0, idField = 0, pair = 0, algId = 0, algIds = 0, reversed = 0, reversedDefault = 0, outer = 0,
             twoSteps = 0;
};

// The value is one content byte with no sign handling, so only 0 to 127 encode as written. For
// example, integer(9) is 02 01 09.
Bytes integer(int v) {
    return tlv(0x02, {static_cast<unsigned char>(v)});
}
Bytes cat(std::vector<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// pair_value(7) is 30 03 02 01 07, five bytes. This is the length a deferred open type keeps in
// the next test.
Bytes pair_value(int a) {
    return tlv(0x30, integer(a));
}

TEST_F(OpenTypes, ParametersAfterTheirAlgorithmResolveAtOnceOrInThePassAlike) {
    const Bytes encoding = tlv(0x30, cat({integer(2), tlv(0xA0, pair_value(7))}));
    // The first run resolves params while decoding; the second adds deferral to the end-of-decode
    // pass.
    for (uint32_t defer : {0u, uint32_t{ber::CALL_DEFER_OPEN_TYPES}}) {
        add_flags(defer);
        void *value;
        ASSERT_EQ(decode(algId, encoding, &value), 0) << ctx.diagText;
        auto *v = static_cast<AlgId *>(value);
        EXPECT_EQ(v->params.pdu, pair) << defer;
        ASSERT_NE(v->params.decoded, nullptr);
        EXPECT_EQ(static_cast<const Pair *>(v->params.decoded)->a, 7);
        // Resolved open types give up their encodings, deferred ones keep them.
        EXPECT_EQ(v->params.encoding != nullptr, defer != 0);
        EXPECT_EQ(v->params.length, defer ? 5u : 0u);
        EXPECT_EQ(asn_free_pdu(&ctx, algId, value), 0);
    }
}

TEST_F(OpenTypes, DeferredOpenTypesFollowTheirRecordsIntoTheFinalArray) {
    // Elements are decoded into chunks and moved into one array at the end:
    // the deferred open types are found where their records went.
    add_flags(ber::CALL_DEFER_OPEN_TYPES);
    // Odd elements carry alg 2 with a Pair, and even ones alg 1 with an INTEGER. Seventy elements
    // are enough to span more than one chunk.
    Bytes elements;
    for (int i = 0; i < 70; ++i) {
        Bytes params = i % 2 ? pair_value(i) : integer(i);
        elements = cat({elements, tlv(0x30, cat({integer(i % 2 ? 2 : 1), tlv(0xA0, params)}))});
    }
    void *value;
    ASSERT_EQ(decode(algIds, tlv(0x30, elements), &value), 0) << ctx.diagText;
    const auto *array = static_cast<AlgIdArray *>(value);
    ASSERT_EQ(array->count, 70u);
    for (int i = 0; i < 70; ++i) {
        const AsnOpenType &params = array->elements[i].params;
        ASSERT_EQ(params.pdu, i % 2 ? pair : int32) << i;
        ASSERT_NE(params.decoded, nullptr) << i;
        EXPECT_EQ(i % 2 ? static_cast<const Pair *>(params.decoded)->a : int_of(params), i);
    }
    EXPECT_EQ(asn_free_pdu(&ctx, algIds, value), 0);
}

TEST_F(OpenTypes, ResolvedAtOnceMeansBeforeTheNextComponent) {
    // Lenient: the parameters' stray [5] and the record's stray [7] are both
    // reported, in the order they are decoded.
    const Bytes encoding = tlv(
        0x30, cat({integer(2), tlv(0xA0, tlv(0x30, cat({integer(7), tlv(0x85, {})}))), tlv(0x86, {5}), tlv(0x87, {})}));
    std::vector<int64_t> order;
    for (uint32_t defer : {0u, uint32_t{ber::CALL_DEFER_OPEN_TYPES}}) {
        // The defer bit is cleared first, so the first run really decodes params at once.
        asn_set_decode_flags(&ctx, (ctx.decodeFlags & ~ber::CALL_DEFER_OPEN_TYPES) | ber::CALL_LENIENT | defer);
        struct Tags {
            // The callback gets no slot of its own, so the tags go to a function-local static
            // list. The list is cleared before each run.
            static void hook(AsnContext *, int id, const void *argument) {
                if (id == ber::MSG_UNEXPECTED_ELEMENT) seen().push_back(*static_cast<const int64_t *>(argument));
            }
            static std::vector<int64_t> &seen() {
                static std::vector<int64_t> tags;
                return tags;
            }
        };
        // errorHook keeps a pointer to the callback, so kTags is static to stay valid after this
        // block.
        static const AsnErrorCallback kTags = Tags::hook;
        ctx.errorHook = &kTags;
        Tags::seen().clear();
        void *value;
        // Lenient decoding still returns the unexpected-element code. What differs between the
        // runs is the order the tags arrive in.
        EXPECT_EQ(decode(algId, encoding, &value), asn_message(ber::MSG_UNEXPECTED_ELEMENT)->returnCode);
        const std::vector<int64_t> expected =
            defer ? std::vector<int64_t>{context(7), context(5)} : std::vector<int64_t>{context(5), context(7)};
        EXPECT_EQ(Tags::seen(), expected) << defer;
    }
}

TEST_F(OpenTypes, AReferencedComponentAfterTheOpenTypeResolvesInThePass) {
    void *value;
    // alg 1 comes after [0] INTEGER 9, so params resolves only in the pass, and its encoding is
    // released once it is decoded.
    ASSERT_EQ(decode(reversed, tlv(0x30, cat({tlv(0xA0, integer(9)), integer(1)})), &value), 0) << ctx.diagText;
    auto *v = static_cast<Reversed *>(value);
    EXPECT_EQ(v->params.pdu, int32);
    ASSERT_NE(v->params.decoded, nullptr);
    EXPECT_EQ(int_of(v->params), 9);
    EXPECT_EQ(v->params.encoding, nullptr);
    EXPECT_EQ(asn_free_pdu(&ctx, reversed, value), 0);
}

TEST_F(OpenTypes, AReferencedComponentThatNeverAppears) {
    const Bytes withoutAlgorithm = tlv(0x30, tlv(0xA0, integer(9)));
    void *value;
    // With no alg and no DEFAULT, params cannot be resolved. The whole value is discarded and *out
    // stays NULL.
    EXPECT_EQ(decode(reversed, withoutAlgorithm, &value), asn_message(ber::MSG_NOT_DECODABLE)->returnCode);
    EXPECT_EQ(raised.id, ber::MSG_NOT_DECODABLE);
    EXPECT_EQ(raised.number, 2001);
    EXPECT_EQ(value, nullptr);
    // With a DEFAULT the default algorithm decides.
    ASSERT_EQ(decode(reversedDefault, withoutAlgorithm, &value), 0) << ctx.diagText;
    auto *v = static_cast<Reversed *>(value);
    EXPECT_EQ(v->params.pdu, int32);
    EXPECT_EQ(int_of(v->params), 9);
    EXPECT_EQ(asn_free_pdu(&ctx, reversedDefault, value), 0);
    // A present algorithm that follows is not overruled by the default.
    ASSERT_EQ(decode(reversedDefault, tlv(0x30, cat({tlv(0xA0, pair_value(4)), integer(2)})), &value), 0)
        << ctx.diagText;
    v = static_cast<Reversed *>(value);
    EXPECT_EQ(v->params.pdu, pair);
    EXPECT_EQ(asn_free_pdu(&ctx, reversedDefault, value), 0);
}

TEST_F(OpenTypes, AnUnknownAlgorithmInClosedAndUnlinkedSets) {
    // alg 3 matches no object in {Algs}.
    const Bytes unknown = tlv(0x30, cat({integer(3), tlv(0xA0, integer(9))}));
    for (uint32_t defer : {0u, uint32_t{ber::CALL_DEFER_OPEN_TYPES}}) {
        add_flags(defer);
        void *value;
        EXPECT_EQ(decode(algId, unknown, &value), asn_message(MSG_OPEN_TYPE_UNKNOWN)->returnCode) << defer;
        EXPECT_EQ(raised.id, MSG_OPEN_TYPE_UNKNOWN);
        EXPECT_EQ(raised.number, 0);
    }
    // The previous loop left deferral set, so it is cleared before checking the unlinked case.
    asn_set_decode_flags(&ctx, ctx.decodeFlags & ~ber::CALL_DEFER_OPEN_TYPES);
    // With the object sets no longer marked as linked, the unknown id is not an error. params
    // stays as its 3 bytes, 02 01 09.
    ctx.modeBits &= ~MODE_OBJECT_SETS_LINKED;
    void *value;
    ASSERT_EQ(decode(algId, unknown, &value), 0) << ctx.diagText;
    expect_undecoded(static_cast<AlgId *>(value)->params, 3);
    EXPECT_EQ(asn_free_pdu(&ctx, algId, value), 0);
}

TEST_F(OpenTypes, InnerObjectsAndTheirAtNotation) {
    // Two items: each one's own value typed by its kind, its shared value by
    // the outermost algorithm, its sub's value by the enclosing item's kind.
    auto item = [](int kind, const Bytes &own, const Bytes &shared, const Bytes &up) {
        // sub is encoded before own, so own is resolved only after the inner object sub has ended.
        return tlv(0x30, cat({integer(kind), tlv(0xA4, tlv(0xA3, up)), tlv(0xA1, own), tlv(0xA2, shared)}));
    };
    // Outer alg 1 makes both shared values INTEGER. Item 1, with kind 1, gets INTEGER own and up;
    // item 2, with kind 2, gets Pair own and up.
    const Bytes encoding =
        tlv(0x30, cat({integer(1), tlv(0x30, cat({item(1, integer(5), integer(6), integer(7)),
                                                  item(2, pair_value(8), integer(9), pair_value(10))}))}));
    for (uint32_t defer : {0u, uint32_t{ber::CALL_DEFER_OPEN_TYPES}}) {
        add_flags(defer);
        void *value;
        ASSERT_EQ(decode(outer, encoding, &value), 0) << ctx.diagText;
        const ItemNode *first = static_cast<Outer *>(value)->items;
        ASSERT_NE(first, nullptr);
        ASSERT_NE(first->next, nullptr);
        const Item &a = first->value, &b = first->next->value;
        EXPECT_EQ(a.own.pdu, int32);
        EXPECT_EQ(int_of(a.own), 5);
        EXPECT_EQ(a.shared.pdu, int32);
        EXPECT_EQ(int_of(a.shared), 6);
        EXPECT_EQ(a.sub.up.pdu, int32);
        EXPECT_EQ(int_of(a.sub.up), 7);
        EXPECT_EQ(b.own.pdu, pair);
        EXPECT_EQ(static_cast<const Pair *>(b.own.decoded)->a, 8);
        EXPECT_EQ(b.shared.pdu, int32);
        EXPECT_EQ(int_of(b.shared), 9);
        EXPECT_EQ(b.sub.up.pdu, pair);
        EXPECT_EQ(static_cast<const Pair *>(b.sub.up.decoded)->a, 10);
        EXPECT_EQ(asn_free_pdu(&ctx, outer, value), 0);
    }
}

TEST_F(OpenTypes, RelationsOfTwoStepsStayEncodings) {
    void *value;
    // a = 1 and b = 1 ([6] with content 1). With two steps, params keeps its 3 bytes undecoded.
    ASSERT_EQ(decode(twoSteps, tlv(0x30, cat({integer(1), tlv(0x86, {1}), tlv(0xA0, integer(9))})), &value), 0)
        << ctx.diagText;
    expect_undecoded(static_cast<TwoSteps *>(value)->params, 3);
    EXPECT_EQ(asn_free_pdu(&ctx, twoSteps, value), 0);
}

TEST_F(OpenTypes, EveryFailedAllocationIsReportedAndLeavesNothing) {
    // Deferred and resolved open types under every allocation that can fail;
    // the release node of a resolved open type's encoding fails with 48/16.
    const Bytes encoding = tlv(0x30, cat({tlv(0xA0, pair_value(3)), integer(2)}));
    bool releaseNodeSeen = false;
    // This is the number of allocations live before the loop. Each failed decode must return to
    // it.
    const size_t live = counter.live.size();
    // Allocation failAfter is made to fail, counting up from 0 until a decode succeeds. The
    // ASSERT_LT bounds the loop if decoding never succeeds.
    for (size_t failAfter = 0;; ++failAfter) {
        ASSERT_LT(failAfter, 200u);
        counter.failAfter = failAfter;
        void *value;
        int rc = decode(reversed, encoding, &value);
        // This resets the counter so that asn_free_pdu and the checks below allocate normally.
        counter.failAfter = SIZE_MAX;
        if (rc == 0) {
            EXPECT_EQ(static_cast<Reversed *>(value)->params.pdu, pair);
            EXPECT_EQ(asn_free_pdu(&ctx, reversed, value), 0);
            break;
        }
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(counter.live.size(), live) << "after failing allocation " << failAfter;
        if (raised.id == MSG_CK_RELEASE_NODE) {
            EXPECT_EQ(raised.number, 16);
            releaseNodeSeen = true;
        }
    }
    EXPECT_TRUE(releaseNodeSeen);
}

}  // namespace
