// Integer stores, time checks, nesting limits, DEFAULT filling, UTF-8
// counts, character sets and type names.
#include "asn_pdu_types.h"
#include "asn_support.h"
#include "test_support.h"

using namespace asnpdu;

namespace {

class Support : public CountedContext {
protected:
    int check(const char *text, bool utc, int rules) {
        ctx.rules = rules;
        return run([&] { asn_check_time(&ctx, text, utc); });
    }
};

TEST_F(Support, UnsignedStoresCheckTheirRange) {
    uint8_t one = 0;
    EXPECT_EQ(run([&] { asn_store_unsigned(&ctx, &one, 1, 255, 99); }), 0);
    EXPECT_EQ(one, 255);
    EXPECT_EQ(run([&] { asn_store_unsigned(&ctx, &one, 1, 256, 99); }), ASN_RC_LIMIT);
    EXPECT_EQ(ctx.state->lastMessage, 99);
    uint16_t two = 0;
    EXPECT_EQ(run([&] { asn_store_unsigned(&ctx, &two, 2, 65536, 99); }), ASN_RC_LIMIT);
    uint32_t four = 0;
    EXPECT_EQ(run([&] { asn_store_unsigned(&ctx, &four, 4, 0xFFFFFFFFu, 99); }), 0);
    EXPECT_EQ(four, 0xFFFFFFFFu);
    uint64_t eight = 0;
    EXPECT_EQ(run([&] { asn_store_unsigned(&ctx, &eight, 8, ~0ull, 99); }), 0);
    EXPECT_EQ(eight, ~0ull);
    unsigned char three[3];
    EXPECT_EQ(run([&] { asn_store_unsigned(&ctx, three, 3, 1, 99); }), ASN_RC_BAD_FIELD_SIZE);
    EXPECT_EQ(ctx.state->lastMessage, MSG_BAD_FIELD_WIDTH);
}

TEST_F(Support, SignedStoresCheckTheirRange) {
    int8_t one = 0;
    EXPECT_EQ(run([&] { asn_store_signed(&ctx, &one, 1, -128, 99); }), 0);
    EXPECT_EQ(one, -128);
    EXPECT_EQ(run([&] { asn_store_signed(&ctx, &one, 1, -129, 99); }), ASN_RC_LIMIT);
    int16_t two = 0;
    EXPECT_EQ(run([&] { asn_store_signed(&ctx, &two, 2, 32768, 99); }), ASN_RC_LIMIT);
    int32_t four = 0;
    EXPECT_EQ(run([&] { asn_store_signed(&ctx, &four, 4, INT32_MIN, 99); }), 0);
    EXPECT_EQ(four, INT32_MIN);
    EXPECT_EQ(run([&] { asn_store_signed(&ctx, &four, 4, int64_t{INT32_MAX} + 1, 99); }), ASN_RC_LIMIT);
}

TEST(NativeInts, ReadSignExtended) {
    const int8_t one = -5;
    const int16_t two = -300;
    const int32_t four = -70000;
    const int64_t eight = -5000000000;
    EXPECT_EQ(asn_read_native_int(&one, 1), -5);
    EXPECT_EQ(asn_read_native_int(&two, 2), -300);
    EXPECT_EQ(asn_read_native_int(&two, 3), -300);
    EXPECT_EQ(asn_read_native_int(&four, 4), -70000);
    EXPECT_EQ(asn_read_native_int(&eight, 8), -5000000000);
}

TEST_F(Support, TimeChecksUnderDerAndBer) {
    struct Case {
        const char *text;
        bool utc;
        int rules;
        int message;
    };  // message 0 = passes
    const Case cases[] = {
        {"991231235959Z", true, ASN_DER, 0},
        {"9912312359Z", true, ASN_DER, MSG_DER_TIME},
        {"9912312359Z", true, ASN_BER, 0},
        {"9912312359+0100", true, ASN_BER, 0},
        {"9912312359+01", true, ASN_BER, 0},
        {"9912312359+01x", true, ASN_BER, MSG_TIME_MALFORMED},
        {"991231235959", true, ASN_BER, MSG_TIME_MALFORMED},
        {"991231235959Zx", true, ASN_BER, MSG_TIME_MALFORMED},
        {"19991231235959.50Z", false, ASN_DER, MSG_DER_TIME},
        {"19991231235959.5Z", false, ASN_DER, 0},
        {"19991231235959.0Z", false, ASN_DER, MSG_DER_TIME},
        {"19991231235959,5Z", false, ASN_DER, MSG_DER_TIME},
        {"19991231235959,5Z", false, ASN_BER, 0},
        {"19991331000000Z", false, ASN_BER, MSG_TIME_MONTH},
        {"19991232000000Z", false, ASN_BER, MSG_TIME_DAY},
        {"19991231240000Z", false, ASN_BER, MSG_TIME_HOUR},
        {"19991231236000Z", false, ASN_BER, MSG_TIME_MINUTE},
        {"19991231235960Z", false, ASN_BER, MSG_TIME_SECOND},
        {"19991231235959+0001", false, ASN_DER, MSG_DER_TIME},
        {"19991231235959+2400", false, ASN_BER, MSG_TIME_MALFORMED},
        {"19991231235959", false, ASN_BER, 0},
        {"19991231235959z", false, ASN_DER, MSG_DER_TIME},
        {"1999123123", false, ASN_BER, MSG_TIME_MALFORMED},
        {"19991231235959.Z", false, ASN_BER, MSG_TIME_MALFORMED},
    };
    for (const Case &c : cases) {
        ctx.state->lastMessage = 0;
        int rc = check(c.text, c.utc, c.rules);
        if (c.message == 0) {
            EXPECT_EQ(rc, 0) << c.text;
        } else {
            EXPECT_EQ(rc, ASN_RC_BAD_TIME) << c.text;
            EXPECT_EQ(ctx.state->lastMessage, c.message) << c.text;
        }
    }
    EXPECT_EQ(check(nullptr, true, ASN_BER), ASN_RC_BAD_TIME);
}

TEST_F(Support, MonthOutOfRangeCarriesTheValue) {
    check("19991331000000Z", false, ASN_BER);
    EXPECT_NE(std::string(ctx.diagText).find("13"), std::string::npos);
}

TEST_F(Support, RelaxedLowercaseZUnderDer) {
    ctx.relaxFlags = 0x8000;
    EXPECT_EQ(check("19991231235959z", false, ASN_DER), 0);
}

TEST_F(Support, TimeValuesInCanonicalForm) {
    struct Case {
        const char *text;
        int message;  // 0 = passes
        const char *keyword;
    };
    const Case cases[] = {
        {"2024-02-29", 0, nullptr},
        {"2024-02-29T12:30:05Z", 0, nullptr},
        {"12:30:05+09", 0, nullptr},
        {"12:30:05.5", 0, nullptr},
        {"12:30:05,5", MSG_TIME_VALUE, "comma"},
        {"12:30:05+09:00", MSG_TIME_VALUE, "zero minutes"},
        {"12:30:05+09:30", 0, nullptr},
        {"2024-02-29T12:00+01/2024-03-01T12:00+01", MSG_TIME_VALUE, "repeats the start's zone"},
        {"2024-02-29T12:00+01/2024-03-01T12:00+02", 0, nullptr},
        {"2024-02-29T12:00+01/2024-03-01T12:00-01", 0, nullptr},
        {"R3/2024-02-29T12:00-05/2024-03-01T12:00-05", MSG_TIME_VALUE, "repeats the start's zone"},
        {"P1Y2M", 0, nullptr},
        {"P0Y2M", MSG_TIME_VALUE, "zero years"},
        {"P0Y", 0, nullptr},
        {"P1Y0M3D", MSG_TIME_VALUE, "zero months"},
        {"P0DT5H", MSG_TIME_VALUE, "zero days"},
        {"PT0H30M", MSG_TIME_VALUE, "zero hours"},
        {"PT0H", 0, nullptr},
        {"2024-02-29T12:00Z/PT0H5M", MSG_TIME_VALUE, "zero hours"},
        {"R/P0M1D/2024-02-29", MSG_TIME_VALUE, "zero months"},
        {"2024-13-01", MSG_TIME_MALFORMED, nullptr},
        {"not a time", MSG_TIME_MALFORMED, nullptr},
        {"", MSG_TIME_MALFORMED, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ctx.state->lastMessage = 0;
        ctx.diagText[0] = 0;
        int rc = run([&] { asn_check_time_value(&ctx, c.text); });
        if (c.message == 0) {
            EXPECT_EQ(rc, 0) << ctx.diagText;
            continue;
        }
        EXPECT_EQ(rc, ASN_RC_BAD_TIME);
        EXPECT_EQ(ctx.state->lastMessage, c.message);
        if (c.keyword) {
            EXPECT_NE(std::string(ctx.diagText).find(c.keyword), std::string::npos) << ctx.diagText;
        }
    }
    EXPECT_EQ(run([&] { asn_check_time_value(&ctx, nullptr); }), ASN_RC_BAD_TIME);
}

TEST(Utf8, CountsCharactersAndRefusesMalformedText) {
    const unsigned char good[] = {0xC3, 0xA9, 0x41};
    const unsigned char truncated[] = {0xC3, 0x41};
    const unsigned char continuation[] = {0x80};
    const unsigned char four[] = {0xF0, 0x9F, 0x98, 0x80, 0x7A};
    const unsigned char cut[] = {0xE2, 0x82};
    EXPECT_EQ(asn_utf8_count(good, 3), 2u);
    EXPECT_EQ(asn_utf8_count(truncated, 2), 0u);
    EXPECT_EQ(asn_utf8_count(continuation, 1), 0u);
    EXPECT_EQ(asn_utf8_count(four, 5), 2u);
    EXPECT_EQ(asn_utf8_count(cut, 2), 0u);
    EXPECT_EQ(asn_utf8_count(good, 0), 0u);
}

TEST(Digits, ReadsExactlyN) {
    const char *p = "12x";
    int64_t value = 0;
    EXPECT_EQ(asn_read_digits(&p, 2, &value), 1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(asn_read_digits(&p, 1, &value), -1);
    EXPECT_EQ(*p, 'x');
    EXPECT_EQ(asn_read_digits(&p, 0, &value), 1);
    EXPECT_EQ(value, 0);
}

TEST_F(Support, ConstructedNestingStopsAtTheLimit) {
    int rc = run([&] {
        for (int i = 0; i < 1000; ++i) asn_depth_enter_constructed(&ctx, KIND_SEQUENCE);
    });
    EXPECT_EQ(rc, ASN_RC_LIMIT);
    EXPECT_EQ(ctx.state->lastMessage, MSG_CONSTRUCTED_DEPTH_LIMIT);
    EXPECT_EQ(ctx.state->constructedDepth, ASN_DEFAULT_CONSTRUCTED_LIMIT);
    EXPECT_FALSE(asn_depth_enter_constructed(&ctx, KIND_INTEGER));
    asn_depth_leave_constructed(&ctx);
    EXPECT_EQ(ctx.state->constructedDepth, ASN_DEFAULT_CONSTRUCTED_LIMIT - 1);
    ctx.state->constructedLimit = 0;  // no limit
    EXPECT_EQ(run([&] {
                  for (int i = 0; i < 1000; ++i) asn_depth_enter_constructed(&ctx, KIND_SET_OF);
              }),
              0);
}

TEST_F(Support, GeneralNestingStopsAtTheLimit) {
    ctx.state->trackMaximum = 1;
    EXPECT_EQ(run([&] {
                  for (int i = 0; i < 1000; ++i) asn_depth_enter(&ctx);
              }),
              ASN_RC_LIMIT);
    EXPECT_EQ(ctx.state->lastMessage, MSG_DEPTH_LIMIT);
    asn_depth_leave(&ctx);
    EXPECT_EQ(ctx.state->depth, ASN_DEFAULT_DEPTH_LIMIT - 1);
}

TEST_F(Support, DefaultsFillAbsentComponents) {
    int pdu = pdu_named("RSASSA-PSS-params");
    const AsnTypeDesc *desc = asn_pdu_descriptor(&ctx, pdu);
    ASSERT_NE(desc, nullptr);
    RSASSA_PSS_params params;
    std::memset(&params, 0, sizeof params);
    params.present = 0x40;  // maskGenAlgorithm given, the rest absent
    params.maskGenAlgorithm.present = 0x77;
    asn_fill_defaults(&ctx, desc, &params, false);
    EXPECT_EQ(params.present, 0x40) << "presence bits stay clear";
    EXPECT_EQ(params.maskGenAlgorithm.present, 0x77) << "a present component is left alone";
    const unsigned char sha1[] = {0x2B, 0x0E, 0x03, 0x02, 0x1A};
    ASSERT_EQ(params.hashAlgorithm.algorithm.length, sizeof sha1);
    EXPECT_EQ(std::memcmp(params.hashAlgorithm.algorithm.bytes, sha1, sizeof sha1), 0);
    EXPECT_EQ(params.hashAlgorithm.parameters.length, 2u);
    EXPECT_EQ(params.hashAlgorithm.parameters.encoding[0], 0x05);
    ASSERT_EQ(params.saltLength.length, 1);
    EXPECT_EQ(params.saltLength.bytes[0], 20);
    EXPECT_EQ(params.trailerField, 1);
}

TEST_F(Support, MaskGenerationDefaultCarriesTheEncodedHash) {
    int pdu = pdu_named("RSAES-OAEP-params");
    RSAES_OAEP_params params;
    std::memset(&params, 0, sizeof params);
    asn_fill_defaults(&ctx, asn_pdu_descriptor(&ctx, pdu), &params, false);
    const unsigned char encoded[] = {0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00};
    ASSERT_EQ(params.maskGenAlgorithm.parameters.length, sizeof encoded);
    EXPECT_EQ(std::memcmp(params.maskGenAlgorithm.parameters.encoding, encoded, sizeof encoded), 0);
    EXPECT_EQ(params.maskGenAlgorithm.parameters.pdu, pdu_named("HashAlgorithm"));
    EXPECT_EQ(params.pSourceAlgorithm.parameters.length, 2u) << "an empty OCTET STRING";
}

TEST(CharacterSets, RangesListsAndSingleValues) {
    // node 0: range 'a'..'z', lower values continue in the next node
    // node 1 (word 4): list of three values below 'a'
    const int32_t set[] = {
        -1,  static_cast<int32_t>(1u << 30 | 1u << 25), 'a', 'z',
        -1,  static_cast<int32_t>(2u << 30 | 3u << 26), '0', '5',
        '9',
    };
    EXPECT_TRUE(asn_char_in_set(set, 'q'));
    EXPECT_FALSE(asn_char_in_set(set, '{'));
    const int32_t single[] = {-1, 0, 'A', 0};
    EXPECT_TRUE(asn_char_in_set(single, 'A'));
    EXPECT_FALSE(asn_char_in_set(single, 'B'));
    EXPECT_FALSE(asn_char_in_set(single, '@'));
}

TEST(TypeNames, UniversalNamesAndKindNames) {
    AsnTypeDesc d = {};
    d.kind = KIND_CHAR_STRING;
    d.lookupIndex = 19;
    EXPECT_STREQ(asn_type_name(&d), "PrintableString");
    d.lookupIndex = 15;
    EXPECT_STREQ(asn_type_name(&d), "character string");
    d.kind = KIND_UNIVERSAL_STRING;
    d.lookupIndex = 12;
    EXPECT_STREQ(asn_type_name(&d), "UTF8String");
    d.kind = KIND_TIME_TEXT;
    d.lookupIndex = 33;
    EXPECT_STREQ(asn_type_name(&d), "DATE-TIME");
    d.kind = KIND_SEQUENCE_OF;
    EXPECT_STREQ(asn_type_name(&d), "SEQUENCE OF");
    d.kind = 200;
    EXPECT_STREQ(asn_type_name(&d), "unknown type");
}

TEST(TypeNames, NameRecords) {
    EXPECT_STREQ(asn_type_name_text(nullptr), "unnamed type");
    const unsigned char plain[] = "Certificate";
    EXPECT_STREQ(asn_type_name_text(plain), "Certificate");
    const unsigned char marked[] = "\x85Name";
    EXPECT_STREQ(asn_type_name_text(marked), "Name");
    // header 0x03: two numbers follow (0x81 0x01 and 0x05), then the text
    const unsigned char headed[] = {0x03, 0x81, 0x01, 0x05, 'T', 'i', 'm', 'e', 0};
    EXPECT_STREQ(asn_type_name_text(headed), "Time");
}

}  // namespace
