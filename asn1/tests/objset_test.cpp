// Module link: object-set copies and their hash tables.
#include "asn_objsets.h"
#include "test_support.h"

namespace {

struct IntObject {
    uint32_t key;
    int32_t other;
};

struct OidObject {
    AsnOid id;
};

// A small table: a class keyed by an unsigned INTEGER and one keyed by an
// OBJECT IDENTIFIER, with three sets: 9 objects, 10 objects and two objects
// whose keys repeat.
class SmallTable {
public:
    SmallTable() {
        types_[0] = {-1, 0, 0, "INTEGER", 4, 0, 4, 0, 0x08, 0, KIND_INTEGER, 0, 0};
        types_[1] = {-1, 0, 0, "INT-CLASS", sizeof(IntObject), 2, 0, 0, 0x08, 0, KIND_CLASS, 0, 0};
        types_[2] = {-1, 0, 0, nullptr, 4, 0, 4, 0, 0x28, 0, KIND_UNSIGNED, 0, 0};
        types_[3] = {-1, 0, 0, nullptr, sizeof(AsnOid), 2, 2, offsetof(AsnOid, bytes), 0x28, 0, KIND_OBJECT_IDENTIFIER,
                     0,  0};
        types_[4] = {-1, 0, 0, "OID-CLASS", sizeof(OidObject), 1, 0, 0, 0x08, 2, KIND_CLASS, 0, 0};
        components_[0] = {0, 2, -1, 0, COMP_UNIQUE | COMP_NAMED};
        components_[1] = {4, 0, -1, 0, COMP_NAMED};
        components_[2] = {0, 3, -1, 0, COMP_UNIQUE | COMP_NAMED};
        const uint32_t keys9[] = {58, 1, 2, 3, 4, 5, 6, 7, 8};
        for (int i = 0; i < 9; ++i) small_[i] = {keys9[i], i};
        for (int i = 0; i < 10; ++i) large_[i] = {static_cast<uint32_t>(1000 + i), i};
        oids_[0] = oids_[1] = {{3, oidBytes_}};
        link(smallNodes_, small_, 9);
        link(largeNodes_, large_, 10);
        link(oidNodes_, oids_, 2);
        sets_[0] = {smallNodes_, 1, 0, nullptr, 0, 0, 0, -1, -1};
        sets_[1] = {largeNodes_, 1, 0, nullptr, 0, 0, 0, -1, -1};
        sets_[2] = {oidNodes_, 4, 0, nullptr, 0, 0, 0, -1, -1};
        header = {asn_link_module, -1,       ASN_TABLE_FORMAT, 0x0115,  1, 5, pduMap_, types_, components_,
                  values_,         tagPool_, constraints_,     nullptr, 0, 0, sets_,   3,      0};
    }

    AsnSpecHeader header;

private:
    template <class T>
    static void link(AsnObjectNode *nodes, const T *objects, int n) {
        for (int i = 0; i < n; ++i)
            nodes[i] = {i + 1 < n ? &nodes[i + 1] : nullptr, &objects[i], i ? &nodes[i - 1] : nullptr, 0};
    }

    AsnTypeDesc types_[5];
    AsnComponent components_[3];
    uint16_t pduMap_[1] = {0};
    AsnValueEntry values_[1] = {{nullptr}};
    uint16_t tagPool_[1] = {0};
    ConstraintEntry constraints_[1] = {};
    unsigned char oidBytes_[3] = {0x2A, 0x03, 0x04};
    IntObject small_[9];
    IntObject large_[10];
    OidObject oids_[2];
    AsnObjectNode smallNodes_[9], largeNodes_[10], oidNodes_[2];
    AsnObjectSetDesc sets_[3];
};

TEST(ObjectSets, BucketCountsFollowTheSetSize) {
    SmallTable table;
    AsnContext ctx;
    ASSERT_EQ(asn_init_context(&ctx, &table.header), ASN_RC_OK);
    ASSERT_NE(ctx.objectSets, nullptr);
    EXPECT_NE(ctx.objectSets, table.header.objectSets) << "each context links a copy";
    EXPECT_EQ(ctx.objectSets[0].buckets, ASN_SMALL_SET_BUCKETS);
    EXPECT_EQ(ctx.objectSets[1].buckets, ASN_LARGE_SET_BUCKETS);
    uint32_t key = 58;
    AsnObjsetSearch zero = {};
    EXPECT_EQ(asn_objset_bucket(&ctx, &zero, &ctx.objectSets[0], KEY_INTEGER, &key, 4), &ctx.objectSets[0].hash[0]);
    for (const AsnObjectNode *n = table.header.objectSets[0].first; n; n = n->next) {
        const IntObject *object = static_cast<const IntObject *>(n->object);
        EXPECT_EQ(asn_objset_find(&ctx, &ctx.objectSets[0], KEY_INTEGER, &object->key, 4), n);
    }
    uint32_t missing = 87;  // shares bucket 0 with 58
    EXPECT_EQ(asn_objset_find(&ctx, &ctx.objectSets[0], KEY_INTEGER, &missing, 4), nullptr);
    asn_term_context(&ctx);
}

TEST(ObjectSets, RepeatedKeysLeaveTheSetWithoutHashTable) {
    SmallTable table;
    AsnContext ctx;
    ASSERT_EQ(asn_init_context(&ctx, &table.header), ASN_RC_OK);
    EXPECT_EQ(ctx.objectSets[2].hash, nullptr);
    EXPECT_EQ(ctx.objectSets[2].buckets, 0);
    EXPECT_NE(ctx.objectSets[0].hash, nullptr);
    asn_term_context(&ctx);
}

TEST(ObjectSets, InsertReportsDuplicatesAndUnusableKeys) {
    SmallTable table;
    AsnContext ctx;
    ASSERT_EQ(asn_init_context(&ctx, &table.header), ASN_RC_OK);
    AsnObjectSetDesc &set = ctx.objectSets[0];
    uint32_t key = 3;
    AsnObjsetSearch zero = {};
    AsnHashNode *bucket = asn_objset_bucket(&ctx, &zero, &set, KEY_INTEGER, &key, 4);
    EXPECT_EQ(asn_objset_insert(&ctx, bucket, set.first, KEY_INTEGER, &key, 4), 50);
    EXPECT_EQ(asn_objset_insert(&ctx, bucket, set.first, KEY_NONE, &key, 4), 25);
    asn_term_context(&ctx);
}

TEST(ObjectSets, OidKeysHashOverTheirOctets) {
    AsnContext ctx;
    ASSERT_EQ(asn_init_context(&ctx, &korvan_schema_table), ASN_RC_OK);
    const uint16_t expected[] = {29, 29, 29, 419};
    for (int s = 0; s < 4; ++s) {
        const AsnObjectSetDesc &set = ctx.objectSets[s];
        EXPECT_EQ(set.buckets, expected[s]);
        for (const AsnObjectNode *n = set.first; n; n = n->next) {
            const AsnOid *id = static_cast<const AsnOid *>(n->object);
            uint64_t h = 0;
            for (unsigned i = 0; i < id->length; ++i) h = h << 3 ^ id->bytes[i];
            AsnObjsetSearch zero = {};
            EXPECT_EQ(asn_objset_bucket(&ctx, &zero, &set, KEY_OID, id->bytes, id->length), &set.hash[h % set.buckets]);
            EXPECT_EQ(asn_objset_find(&ctx, &set, KEY_OID, id->bytes, id->length), n);
        }
    }
    asn_term_context(&ctx);
}

void *fail_allocation(size_t) {
    return nullptr;
}

TEST(ObjectSets, AllocationFailureFailsTheLink) {
    AsnContext ctx;
    ASSERT_EQ(asn_init_context(&ctx, &korvan_schema_table), ASN_RC_OK);
    AsnObjectSetDesc *linked = ctx.objectSets;
    AsnAllocFn saved = ctx.stateAllocate;
    ctx.stateAllocate = fail_allocation;
    ctx.objectSets = nullptr;
    EXPECT_EQ(asn_link_object_sets(&ctx, 0), ASN_RC_OUT_OF_MEMORY);
    EXPECT_EQ(ctx.linkStatus, ASN_RC_OUT_OF_MEMORY);
    EXPECT_EQ(ctx.objectSets, nullptr);
    ctx.stateAllocate = saved;
    ctx.objectSets = linked;
    ctx.linkStatus = 0;
    asn_term_context(&ctx);
}

}  // namespace
