// Context initialisation, copy and termination, rules and flags.
#include "asn_objsets.h"
#include "test_support.h"

namespace {

using ContextTest = LinkedContext;

TEST_F(ContextTest, InitialisationLinksTheTable) {
    EXPECT_EQ(ctx.specTable, &korvan_schema_table);
    ASSERT_NE(ctx.state, nullptr);
    EXPECT_EQ(ctx.linkStatus, 0);
    EXPECT_TRUE(ctx.modeBits & MODE_DER_ENABLED);
    EXPECT_FALSE(ctx.modeBits & MODE_CER_ENABLED);
    EXPECT_TRUE(ctx.modeBits & MODE_OBJECT_SETS_LINKED);
    EXPECT_EQ(ctx.state->tableFlags, korvan_schema_table.tableFlags);
    EXPECT_EQ(ctx.encodeFlags, FLAG_NO_CRASH_TRAP);
    EXPECT_EQ(ctx.decodeFlags, FLAG_NO_CRASH_TRAP);
    EXPECT_NE(ctx.threadRegistry, nullptr);
    ASSERT_NE(ctx.state->listLayout, nullptr);
    EXPECT_EQ(ctx.state->listLayout->words[0], 17u);
    EXPECT_EQ(ctx.state->listLayout->words[7], 4u);
}

TEST_F(ContextTest, BerAndDerAreTheAvailableRules) {
    EXPECT_TRUE(asn_rules_available(&ctx, MAP_BER));
    EXPECT_TRUE(asn_rules_available(&ctx, MAP_DER));
    EXPECT_FALSE(asn_rules_available(&ctx, MAP_PER_ALIGNED));
    EXPECT_FALSE(asn_rules_available(&ctx, MAP_CER));
    EXPECT_TRUE(asn_rules_available(&ctx, 11)) << "bits beyond the map count as available";
    EXPECT_EQ(ctx.rules, ASN_BER);
}

TEST_F(ContextTest, NestingLimitsAreSetAtInitialisation) {
    EXPECT_EQ(ctx.state->depthLimit, 10u);
    EXPECT_EQ(ctx.state->constructedLimit, 64u);
}

TEST_F(ContextTest, SetRulesRefusesUnknownAndUnavailableCodes) {
    EXPECT_EQ(asn_set_rules(&ctx, 4), ASN_RC_RULES_UNKNOWN);
    EXPECT_EQ(ctx.rules, ASN_BER);
    EXPECT_EQ(asn_set_rules(&ctx, 9), ASN_RC_RULES_UNKNOWN);
    EXPECT_EQ(asn_set_rules(&ctx, ASN_CER), ASN_RC_RULES_UNAVAILABLE);
    EXPECT_EQ(ctx.rules, ASN_CER) << "the rules are stored even when unavailable";
    EXPECT_EQ(asn_set_rules(&ctx, ASN_PER_ALIGNED), ASN_RC_RULES_UNAVAILABLE);
    EXPECT_EQ(asn_set_rules(nullptr, ASN_DER), ASN_RC_BAD_ARGUMENT);
}

TEST_F(ContextTest, SetRulesAcceptsDerOnceACodecIsLinked) {
    AsnCodecFamily saved = asn_codec_table.ber;
    asn_codec_table.ber.decode = [](AsnContext *, int *, AsnBuffer *, void **, uint32_t) { return 0; };
    EXPECT_EQ(asn_set_rules(&ctx, ASN_DER), ASN_RC_OK);
    EXPECT_EQ(asn_set_rules(&ctx, ASN_BER), ASN_RC_OK);
    EXPECT_EQ(asn_set_rules(&ctx, ASN_CER), ASN_RC_RULES_UNAVAILABLE);
    asn_codec_table.ber = saved;
}

TEST_F(ContextTest, FlagNormalisation) {
    struct Case {
        uint32_t in, out;
    };
    const Case cases[] = {
        {0, 0x200},     {0x20000, 0x20000},       {0xA00, 0xA00},
        {0x800, 0xA00}, {0x40000000, 0x40400200}, {0x20000400, 0x20000200},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(asn_set_decode_flags(&ctx, c.in), ASN_RC_OK);
        EXPECT_EQ(ctx.decodeFlags, c.out) << std::hex << c.in;
    }
    EXPECT_EQ(asn_set_flags(&ctx, 0xA00), ASN_RC_OK);
    EXPECT_EQ(ctx.encodeFlags, 0xA00u);
    EXPECT_EQ(ctx.decodeFlags, 0xA00u);
    EXPECT_EQ(asn_get_flags(&ctx), 0xA00);
    EXPECT_EQ(asn_get_flags(nullptr), -1);
    EXPECT_EQ(asn_set_encode_flags(nullptr, 0), ASN_RC_BAD_ARGUMENT);
}

TEST_F(ContextTest, PduLookupRejectsNumbersOutsideTheMap) {
    EXPECT_EQ(asn_pdu_descriptor(&ctx, 0), nullptr);
    EXPECT_EQ(asn_pdu_descriptor(&ctx, 263), nullptr);
    EXPECT_EQ(asn_pdu_descriptor(&ctx, -1), nullptr);
    EXPECT_EQ(asn_pdu_descriptor(&ctx, 136), &korvan_schema_table.types[136]);
    EXPECT_EQ(asn_pdu_descriptor(&ctx, 262), &korvan_schema_table.types[262]);
    EXPECT_EQ(asn_pdu_descriptor(&ctx, 1), &korvan_schema_table.types[1]);
    ctx.numberingFlags = NUMBERING_DIRECT;
    EXPECT_EQ(asn_pdu_descriptor(&ctx, 300), &korvan_schema_table.types[300]);
    EXPECT_EQ(asn_pdu_descriptor(&ctx, korvan_schema_table.typeCount), nullptr);
}

TEST(Context, UserWordSurvivesInitialisation) {
    AsnContext ctx;
    std::memset(static_cast<void *>(&ctx), 0, sizeof ctx);
    ctx.userWord = 0x1234;
    ASSERT_EQ(asn_init_context(&ctx, &korvan_schema_table), ASN_RC_OK);
    EXPECT_EQ(ctx.userWord, 0x1234u);
    asn_term_context(&ctx);
    EXPECT_EQ(ctx.specTable, nullptr);
    asn_term_context(&ctx);  // a terminated context is ignored
    asn_term_context(nullptr);
}

TEST(Context, TableOfAnotherFormatIsRefused) {
    AsnSpecHeader other = korvan_schema_table;
    other.formatVersion = 14;
    AsnContext ctx;
    EXPECT_EQ(asn_init_context(&ctx, &other), ASN_RC_BAD_TABLE);
    EXPECT_EQ(ctx.specTable, nullptr);
    EXPECT_EQ(ctx.state, nullptr);
    EXPECT_EQ(asn_init_context(&ctx, nullptr), ASN_RC_NO_TABLE);
    EXPECT_EQ(ctx.state, nullptr);
    EXPECT_EQ(asn_init_context(nullptr, &korvan_schema_table), ASN_RC_BAD_ARGUMENT);
}

TEST_F(ContextTest, CopySharesObjectSetsAndKeepsSettings) {
    asn_set_flags(&ctx, 0xA00);
    ctx.relaxFlags = 0x8000;
    AsnContext copy;
    ASSERT_EQ(asn_copy_context(&ctx, &copy), ASN_RC_OK);
    EXPECT_TRUE(copy.modeBits & MODE_COPY);
    EXPECT_TRUE(copy.modeBits & MODE_DER_ENABLED);
    EXPECT_EQ(copy.objectSets, ctx.objectSets);
    EXPECT_EQ(copy.specTable, ctx.specTable);
    EXPECT_EQ(copy.decodeFlags, 0xA00u);
    EXPECT_EQ(copy.relaxFlags, 0x8000u);
    EXPECT_NE(copy.state, ctx.state);
    EXPECT_EQ(copy.state->rulesMap.bitCount, ctx.state->rulesMap.bitCount);
    EXPECT_EQ(copy.state->constructedLimit, ASN_DEFAULT_CONSTRUCTED_LIMIT);
    asn_term_context(&copy);
    // the source's hash tables are untouched by the copy's termination
    const AsnObjectSetDesc &set = ctx.objectSets[3];
    ASSERT_NE(set.hash, nullptr);
    const AsnObjectNode *first = korvan_schema_table.objectSets[3].first;
    const AsnOid *key = static_cast<const AsnOid *>(first->object);
    EXPECT_EQ(asn_objset_find(&ctx, &set, KEY_OID, key->bytes, key->length), first);
}

TEST(Context, CopyOfNothingFails) {
    AsnContext a, b;
    std::memset(static_cast<void *>(&a), 0, sizeof a);
    EXPECT_EQ(asn_copy_context(nullptr, &b), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_copy_context(&a, nullptr), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_copy_context(&a, &b), ASN_RC_NO_TABLE);
}

TEST(FieldReaders, WidthsFollowTheOneRule) {
    const unsigned char bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    uint16_t two;
    uint32_t four;
    uint64_t eight;
    std::memcpy(&two, bytes, 2);
    std::memcpy(&four, bytes, 4);
    std::memcpy(&eight, bytes, 8);
    EXPECT_EQ(asn_read_uint(bytes, 0), 1u);
    EXPECT_EQ(asn_read_uint(bytes, 1), 1u);
    EXPECT_EQ(asn_read_uint(bytes, 3), two);
    EXPECT_EQ(asn_read_uint(bytes, 5), four);
    EXPECT_EQ(asn_read_uint(bytes, 8), eight);
}

TEST(FieldReaders, PresenceBitsCountFromTheTop) {
    uint8_t one = 0x10;
    EXPECT_EQ(asn_presence_bit(&one, 3, 1), 1);
    EXPECT_EQ(asn_presence_bit(&one, 2, 1), 0);
    uint16_t two = 0x0001;
    EXPECT_EQ(asn_presence_bit(&two, 15, 2), 1);
    const unsigned char three[3] = {0x00, 0x00, 0x01};
    EXPECT_EQ(asn_presence_bit(three, 23, 3), 1);
}

}  // namespace

#include "asn_registry.h"

namespace {

TEST(ThreadRegistry, RegistersAndFindsTheCallingThread) {
    AsnContext a, b;
    AsnRegistryNode na = {}, nb = {};
    EXPECT_EQ(asn_registered_context(), nullptr);
    EXPECT_EQ(asn_register_thread(&a, &na, asn_registry_head()), 1);
    EXPECT_EQ(asn_registered_context(), &a);
    EXPECT_EQ(na.threadId, asn_current_thread_id());
    EXPECT_EQ(na.processId, asn_current_process_id());
    asn_register_thread(&b, &nb, asn_registry_head());
    EXPECT_EQ(asn_registered_context(), &b) << "the newest registration comes first";
    asn_register_thread(nullptr, nullptr, asn_registry_head());
    EXPECT_EQ(asn_registered_context(), &a);
    asn_unregister_context(&a);
    EXPECT_EQ(asn_registered_context(), nullptr);
}

}  // namespace

namespace {

TEST(Context, TerminationReleasesTheRegisteredItems) {
    AsnContext ctx;
    ASSERT_EQ(asn_init_context(&ctx, &korvan_schema_table), ASN_RC_OK);
    auto *item = static_cast<AsnOwnedItem *>(std::malloc(sizeof(AsnOwnedItem)));
    *item = {nullptr, 2, std::malloc(16)};
    ctx.ownedItems = item;
    ctx.ownedCounts[0] = 1;
    asn_term_context(&ctx);  // the leak check of the sanitizer build sees both blocks go
    EXPECT_EQ(ctx.ownedItems, nullptr);
    EXPECT_EQ(ctx.ownedCounts[0], 0u);
}

}  // namespace
