// Time texts to records, decimal REAL comparison.
#include <cstring>

#include <gtest/gtest.h>

#include "asn_support.h"

namespace {

int parse(const char *text, AsnTime &out, bool utc) {
    uint32_t remaining = static_cast<uint32_t>(std::strlen(text));
    return asn_parse_time_text(text, &remaining, &out, utc);
}

TEST(TimeText, UtcTimeWithZone) {
    AsnTime t;
    ASSERT_EQ(parse("9912312359Z", t, true), 0);
    EXPECT_EQ(t.year, 99);
    EXPECT_EQ(t.month, 12);
    EXPECT_EQ(t.day, 31);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 59);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.utc, 1);
    EXPECT_EQ(parse("9912312359", t, true), 8);
    EXPECT_EQ(parse("9912312359+0130", t, true), 0);
    EXPECT_EQ(t.zone, 90);
    EXPECT_EQ(parse("9912312359-0130", t, true), 0);
    EXPECT_EQ(t.zone, -90);
    EXPECT_EQ(parse("9912312359+01", t, true), 8);
}

TEST(TimeText, GeneralizedTimeFractionAndOffset) {
    AsnTime t;
    ASSERT_EQ(parse("20100326060942.5+0900", t, false), 0);
    EXPECT_EQ(t.year, 2010);
    EXPECT_EQ(t.second, 42);
    EXPECT_EQ(t.fraction, 500);
    EXPECT_EQ(t.zone, 540);
    EXPECT_EQ(t.utc, 0);
    ASSERT_EQ(parse("2010032606.5Z", t, false), 0);
    EXPECT_EQ(t.minute, 30);
    EXPECT_EQ(t.second, 0);
    ASSERT_EQ(parse("201003260601.25", t, false), 0);
    EXPECT_EQ(t.second, 15);
    ASSERT_EQ(parse("20100326060942.12345Z", t, false), 0);
    EXPECT_EQ(t.fraction, 123);
    ASSERT_EQ(parse("20100326060942.1236Z", t, false), 0);
    EXPECT_EQ(t.fraction, 124) << "rounded half up";
    ASSERT_EQ(parse("20100326060942.9996Z", t, false), 0);
    EXPECT_EQ(t.fraction, 999) << "a kept 9 is cut, not rounded into the next second";
    ASSERT_EQ(parse("20100326", t, false), 0) << "local time, date only";
}

TEST(TimeText, BadFieldsReportTheirPosition) {
    AsnTime t;
    EXPECT_EQ(parse("9", t, true), 1);
    EXPECT_EQ(parse("991", t, true), 3);
    EXPECT_EQ(parse("991231", t, true), 4) << "UTCTime needs the hour";
    EXPECT_EQ(parse("201003", t, false), 3) << "GeneralizedTime needs the day";
    EXPECT_EQ(parse("9912312359.5Z", t, true), 6) << "no fraction in UTCTime";
    EXPECT_EQ(parse("20100326060942Q", t, false), 8);
}

TEST(TakeDigits, CountsAndRefuses) {
    uint32_t remaining = 4;
    EXPECT_EQ(asn_take_digits("1234", 3, &remaining), 123);
    EXPECT_EQ(remaining, 1u);
    EXPECT_EQ(asn_take_digits("1", 2, &remaining), -1);
    remaining = 2;
    EXPECT_EQ(asn_take_digits("1a", 2, &remaining), -1);
}

TEST(RealText, ComparisonTable) {
    struct Case {
        const char *a, *b;
        int result;
    };
    const Case cases[] = {
        {"1.50", "1.5E0", 0},
        {"-2", "1", 2},
        {"10", "9.99", 3},
        {"0", "-0.0", 3},
        {"abc", "1", 4},
        {"0.05", "5e-2", 0},
        {"  +1,25  ", "1.25", 0},
        {"-1", "-2", 3},
        {"0", "5", 2},
        {"-0", "-5", 3},
        {"MINUS-INFINITY", "-1e99", 2},
        {"PLUS-INFINITY", "1e99", 3},
        {"NOT-A-NUMBER", "7", 3},
        {"PLUS-INFINITY", "PLUS-INFINITY", 0},
        {"100", "1E2", 0},
        {"123.456", "123.457", 2},
    };
    for (const Case &c : cases) EXPECT_EQ(asn_compare_real_text(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(RealText, ParseResults) {
    AsnParsedReal p;
    EXPECT_EQ(asn_parse_real_text("", &p), 1);
    EXPECT_EQ(asn_parse_real_text("E5", &p), 2);
    EXPECT_EQ(asn_parse_real_text("1E", &p), 3);
    EXPECT_EQ(asn_parse_real_text("1.2.3", &p), 4);
    EXPECT_EQ(asn_parse_real_text("1E99999999999", &p), 5);
    ASSERT_EQ(asn_parse_real_text("-0.00", &p), 0);
    EXPECT_EQ(p.firstDigit, nullptr);
    EXPECT_TRUE(p.signedZero);
    ASSERT_EQ(asn_parse_real_text("0.0120e3", &p), 0);
    EXPECT_EQ(p.exponent, 1);
    EXPECT_EQ(*p.firstDigit, '1');
    EXPECT_EQ(*p.lastDigit, '2');
}

}  // namespace
