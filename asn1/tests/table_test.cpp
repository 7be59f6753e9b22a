// The library's schema table: header, PDU numbering, the record
// layouts callers rely on, lookup lists and object sets.
#include <cstddef>
#include <string>

#include "asn_pdu_types.h"
#include "test_support.h"

using namespace asnpdu;

namespace {

const AsnSpecHeader &table = korvan_schema_table;

const AsnComponent &component(const AsnTypeDesc &d, unsigned i) {
    return table.components[d.first + i];
}

std::vector<std::pair<uint16_t, uint16_t>> lookup_list(uint32_t index) {
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    uint16_t count = table.tagPool[index];
    for (uint16_t i = 0; i < count; ++i)
        pairs.emplace_back(table.tagPool[index + 1 + 2 * i], table.tagPool[index + 2 + 2 * i]);
    return pairs;
}

TEST(SchemaTable, HeaderHasTheFixedFormatAndCounts) {
    EXPECT_EQ(table.formatVersion, 15);
    EXPECT_EQ(table.reserved0, -1);
    EXPECT_EQ(table.tableFlags, 0x0115);
    EXPECT_EQ(table.pduCount, 262);
    EXPECT_EQ(table.typeCount, 1039);
    EXPECT_EQ(table.objectSetCount, 4);
    EXPECT_EQ(table.innerSubtypes, nullptr);
    EXPECT_EQ(table.link, asn_link_module);
}

TEST(SchemaTable, PduNumbersAreDescriptorIndexes) {
    for (unsigned n = 1; n <= table.pduCount; ++n) { EXPECT_EQ(table.pduMap[n - 1], n); }
}

TEST(SchemaTable, CallersPdusHaveTheirNumbers) {
    struct Pin {
        unsigned pdu;
        const char *name;
        uint32_t kind;
    };
    const Pin pins[] = {
        {122, "AttributeType", KIND_OBJECT_IDENTIFIER},
        {134, "Name", KIND_CHOICE},
        {135, "RDNSequence", KIND_SEQUENCE_OF},
        {136, "Certificate", KIND_SEQUENCE},
        {137, "TBSCertificate", KIND_SEQUENCE},
        {146, "CertificateList", KIND_SEQUENCE},
        {147, "TBSCertList", KIND_SEQUENCE},
        {148, "AlgorithmIdentifier", KIND_SEQUENCE},
        {149, "RSAPrivateKey", KIND_SEQUENCE},
        {150, "RSAPublicKey", KIND_SEQUENCE},
        {124, "X520name", KIND_CHOICE},
        {130, "X520Title", KIND_CHOICE},
    };
    for (const Pin &pin : pins) {
        const AsnTypeDesc &d = table.types[table.pduMap[pin.pdu - 1]];
        ASSERT_NE(d.nameRef, nullptr) << pin.pdu;
        EXPECT_STREQ(d.nameRef, pin.name);
        EXPECT_EQ(d.kind, pin.kind) << pin.name;
    }
}

TEST(SchemaTable, ObjectIdentifierPduIsTheApiOidForm) {
    const AsnTypeDesc &oid = table.types[122];
    EXPECT_EQ(oid.lengthWidth, 2);
    EXPECT_EQ(oid.dataOffset, offsetof(AsnOid, bytes));
    EXPECT_EQ(oid.count, 2u);
    EXPECT_EQ(oid.size, sizeof(AsnOid));
    EXPECT_EQ(oid.bound, -1);
}

TEST(SchemaTable, CertificateComponentsLieAtTheRecordOffsets) {
    const AsnTypeDesc &cert = table.types[136];
    EXPECT_EQ(cert.size, sizeof(Certificate));
    ASSERT_EQ(cert.count, 3u);
    EXPECT_EQ(component(cert, 0).offset, offsetof(Certificate, tbsCertificate));
    EXPECT_EQ(component(cert, 1).offset, offsetof(Certificate, signatureAlgorithm));
    EXPECT_EQ(component(cert, 2).offset, offsetof(Certificate, signature));
    const AsnTypeDesc &tbs = table.types[137];
    EXPECT_EQ(tbs.size, sizeof(TBSCertificate));
    EXPECT_EQ(tbs.lengthWidth, 1);
    const size_t offsets[] = {
        offsetof(TBSCertificate, version),
        offsetof(TBSCertificate, serialNumber),
        offsetof(TBSCertificate, signature),
        offsetof(TBSCertificate, issuer),
        offsetof(TBSCertificate, validity),
        offsetof(TBSCertificate, subject),
        offsetof(TBSCertificate, subjectPublicKeyInfo),
        offsetof(TBSCertificate, issuerUniqueID),
        offsetof(TBSCertificate, subjectUniqueID),
        offsetof(TBSCertificate, extensions),
    };
    ASSERT_EQ(tbs.count, 10u);
    for (unsigned i = 0; i < 10; ++i) EXPECT_EQ(component(tbs, i).offset, offsets[i]) << i;
    // presence bits: version 0x80, issuerUniqueID 0x40, subjectUniqueID 0x20, extensions 0x10
    EXPECT_EQ(component(tbs, 0).presenceBit, 0);
    EXPECT_EQ(component(tbs, 0).compFlags, 0x07);
    EXPECT_EQ(component(tbs, 7).presenceBit, 1);
    EXPECT_EQ(component(tbs, 8).presenceBit, 2);
    EXPECT_EQ(component(tbs, 9).presenceBit, 3);
    EXPECT_EQ(component(tbs, 1).presenceBit, -1);
    EXPECT_EQ(table.types[component(tbs, 1).type].kind, KIND_HUGE_INTEGER);
    EXPECT_NE(table.types[component(tbs, 1).type].bound, 0) << "a serial's bound must not be 0";
}

TEST(SchemaTable, TbsCertificateLookupListsFollowTheTags) {
    const AsnTypeDesc &tbs = table.types[137];
    const uint16_t *lists = table.tagPool + tbs.lookupIndex;
    using P = std::pair<uint16_t, uint16_t>;
    EXPECT_EQ(lookup_list(lists[0]), (std::vector<P>{{0x0002, 2}, {0x8000, 1}}));
    EXPECT_EQ(lookup_list(lists[7]), (std::vector<P>{{0x8001, 8}, {0x8002, 9}, {0x8003, 10}}));
    EXPECT_EQ(lookup_list(lists[9]), (std::vector<P>{{0x8003, 10}}));
}

TEST(SchemaTable, VersionIsExplicitlyTaggedInteger) {
    const AsnTypeDesc &tbs = table.types[137];
    const AsnTypeDesc &version = table.types[component(tbs, 0).type];
    const uint16_t *tags = table.tagPool + version.tagsIndex;
    ASSERT_EQ(tags[0], 2);
    EXPECT_EQ(tags[1], 0x8000);
    EXPECT_EQ(tags[2], 0x0002);
    // the default value v1 is stored as 0
    const int32_t *def = static_cast<const int32_t *>(table.values[component(tbs, 0).nameIndex + 1].pointer);
    EXPECT_EQ(*def, 0);
    EXPECT_STREQ(static_cast<const char *>(table.values[component(tbs, 0).nameIndex].pointer), "version");
}

TEST(SchemaTable, ChoiceAndListLayouts) {
    const AsnTypeDesc &name = table.types[134];
    EXPECT_EQ(name.lengthWidth, 2);
    EXPECT_EQ(name.dataOffset, offsetof(Name, u));
    const AsnTypeDesc &rdns = table.types[135];
    EXPECT_EQ(rdns.dataOffset, offsetof(RDNSequence_node, value));
    EXPECT_EQ(rdns.count, sizeof(RelativeDistinguishedName_node *));
    const AsnTypeDesc &rdn = table.types[rdns.first];
    EXPECT_EQ(rdn.kind, KIND_SET_OF);
    EXPECT_EQ(rdn.count, sizeof(AttributeTypeAndValue));
    EXPECT_EQ(table.types[rdn.first].kind, KIND_SEQUENCE);
    const AsnTypeDesc &time = table.types[141];
    EXPECT_EQ(time.dataOffset, offsetof(Time, u));
    EXPECT_EQ(table.types[component(time, 0).type].kind, KIND_UTC_TIME);
    EXPECT_EQ(table.types[component(time, 1).type].kind, KIND_GENERALIZED_TIME);
}

TEST(SchemaTable, ObjectSetsAreThePkcs1AlgorithmSets) {
    const unsigned expected[] = {4, 1, 1, 10};
    for (unsigned s = 0; s < 4; ++s) {
        const AsnObjectSetDesc &set = table.objectSets[s];
        unsigned n = 0;
        const AsnObjectNode *previous = nullptr;
        for (const AsnObjectNode *node = set.first; node; node = node->next, ++n) {
            EXPECT_EQ(node->previous, previous);
            previous = node;
        }
        EXPECT_EQ(n, expected[s]) << s;
        EXPECT_EQ(table.types[set.classIndex].kind, KIND_CLASS);
        EXPECT_EQ(set.hash, nullptr);
        EXPECT_EQ(set.buckets, 0);
        EXPECT_EQ(set.reserved3, -1);
        EXPECT_EQ(set.reserved4, -1);
    }
}

TEST(SchemaTable, SizeConstraintsCarryTheirBoundAndRange) {
    const AsnTypeDesc &country = table.types[132];  // X520countryName: PrintableString (SIZE (2))
    EXPECT_EQ(country.kind, KIND_CHAR_STRING);
    EXPECT_EQ(country.lookupIndex, 19u);
    EXPECT_EQ(country.bound, 2);
    EXPECT_EQ(country.descFlags & (DESC_SIZE_BOUND | DESC_CONSTRAINED | DESC_POINTER),
              DESC_SIZE_BOUND | DESC_CONSTRAINED | DESC_POINTER);
    const ConstraintEntry *list = table.constraints + country.constraintIndex;
    EXPECT_EQ(list[0].link, LINK_NOTE);
    EXPECT_EQ(list[0].op, CK_NOTE_SIZE);
    EXPECT_EQ(list[1].op, CK_SIZE);
    EXPECT_EQ(list[1].link, LINK_END);
    const ConstraintEntry &range = table.constraints[list[1].arg.index];
    EXPECT_EQ(range.op, CK_RANGE);
    const uint32_t *bounds = static_cast<const uint32_t *>(range.arg.data);
    EXPECT_EQ(bounds[0], 2u);
    EXPECT_EQ(bounds[1], 2u);
}

TEST(SchemaTable, SemiConstrainedNumbersNoteTheirLowerBound) {
    for (unsigned i = 1; i <= table.pduCount; ++i) {
        const AsnTypeDesc &d = table.types[i];
        if (!d.nameRef || std::string(d.nameRef) != "SkipCerts") continue;
        EXPECT_EQ(d.kind, KIND_UNSIGNED);
        const ConstraintEntry *list = table.constraints + d.constraintIndex;
        EXPECT_EQ(list[0].link, LINK_NOTE);
        EXPECT_EQ(list[0].op, CK_NOTE_VALUE);
        EXPECT_EQ(list[1].op, CK_RANGE);
        return;
    }
    ADD_FAILURE() << "no SkipCerts PDU";
}

TEST(SchemaTable, EveryComponentAndElementNamesAValidDescriptor) {
    for (unsigned i = 0; i < table.typeCount; ++i) {
        const AsnTypeDesc &d = table.types[i];
        EXPECT_LT(d.kind, uint32_t{KIND_COUNT}) << i;
        EXPECT_TRUE(d.descFlags & DESC_DEFINITE_LENGTHS) << i;
        if (d.kind == KIND_SEQUENCE || d.kind == KIND_SET || d.kind == KIND_CHOICE || d.kind == KIND_CLASS) {
            for (unsigned c = 0; c < d.count; ++c) EXPECT_LT(component(d, c).type, table.typeCount) << i;
        }
        if (d.kind == KIND_SEQUENCE_OF || d.kind == KIND_SET_OF) { EXPECT_LT(d.first, table.typeCount) << i; }
    }
}

}  // namespace
