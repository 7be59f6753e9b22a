// ISO 8601 time texts: classification, parsing and canonical printing under
// DER and BER, and the bounds of the caller's 256-octet block.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "asn_time_canonical.h"
#include "test_support.h"

namespace {

class TimeCanonical : public CountedContext {
protected:
    // The canonical text under the given rules, or "<12>" when refused.
    std::string canonical(const char *text, int rules = ASN_DER) {
        ctx.rules = rules;
        auto block = std::make_unique<char[]>(TIME_TEXT_BLOCK);
        int rc = time_text_canonical(&ctx, text, block.get());
        return rc == 0 ? std::string(block.get()) : "<" + std::to_string(rc) + ">";
    }
};

TEST(TimeTextForm, NineForms) {
    struct {
        const char *text;
        int form;
    } cases[] = {
        {"2010-03-26", TIME_FORM_POINT},
        {"-0044", TIME_FORM_POINT},
        {"+12345", TIME_FORM_POINT},
        {"P1D", TIME_FORM_DURATION},
        {"2010-01-01/2010-01-02", TIME_FORM_START_END},
        {"2010-01-01/P1D", TIME_FORM_START_DURATION},
        {"P1D/2010-01-02", TIME_FORM_DURATION_END},
        {"R5/P1D", TIME_FORM_RECURRING_DURATION},
        {"R/2010-01-01/2010-01-02", TIME_FORM_RECURRING_START_END},
        {"R12/2010-01-01/P1D", TIME_FORM_RECURRING_START_DURATION},
        {"R/P1D/2010-01-02", TIME_FORM_RECURRING_DURATION_END},
        {"R5P1D", TIME_FORM_NONE},
        {"T10:00", TIME_FORM_NONE},
        {"", TIME_FORM_NONE},
    };
    for (const auto &c : cases) EXPECT_EQ(time_text_form(c.text), c.form) << c.text;
}

TEST_F(TimeCanonical, PointsPrintInOneForm) {
    struct {
        const char *text;
        const char *der;
    } cases[] = {
        {"2010-03-26T06:09:42,5+09:00", "2010-03-26T06:09:42.5+09"},
        {"2010-03-26T06:09:42.50+09:30", "2010-03-26T06:09:42.50+09:30"},
        {"2010-03-26T06:09Z", "2010-03-26T06:09Z"},
        {"2012-02-29", "2012-02-29"},
        {"2010-W53-7", "2010-W53-7"},
        {"2010-W05", "2010-W05"},
        {"2010-366", "2010-366"},
        {"2010-03", "2010-03"},
        {"00002010", "2010"},
        {"12345", "+12345"},
        {"-0044-03-15", "-0044-03-15"},
        {"19C", "19C"},
        {"-05C", "-05C"},
        {"24:00:00", "24:00:00"},
        {"10", "10"},
        {"12:30", "12:30"},
        {"10,25Z", "10.25Z"},
        {"23:59:60-00:30", "23:59:60-00:30"},
    };
    for (const auto &c : cases) EXPECT_EQ(canonical(c.text), c.der) << c.text;
}

TEST_F(TimeCanonical, InvalidPointsAreRefused) {
    for (const char *text : {"2010-02-29", "1900-02-29", "2010-W53-8", "2010-W54", "2010-13", "2010-367", "2010-1",
                             "2010-03-1", "24:00:01", "24:00,5", "12:60", "10:00+16", "10:00+0900", "201",
                             "2010-03-26T", "2010-03-26T06:09:42,", "9C", "20100326T060942Z/", "x"})
        EXPECT_EQ(canonical(text), "<12>") << text;
    EXPECT_EQ(canonical("2000-02-29"), "2000-02-29");
}

TEST_F(TimeCanonical, DurationsDropZerosOnlyUnderCanonicalRules) {
    struct {
        const char *text;
        const char *der;
        const char *ber;
    } cases[] = {
        {"P0Y5M", "P5M", "P0Y5M"},
        {"P0D", "P0D", "P0D"},
        {"PT0H0M0S", "PT0S", "PT0H0M0S"},
        {"P1Y0M0DT0H1M", "P1YT1M", "P1Y0M0DT0H1M"},
        {"P0YT0H", "PT0H", "P0YT0H"},
        {"P1Y2M3DT4H5M6,5S", "P1Y2M3DT4H5M6.5S", "P1Y2M3DT4H5M6.5S"},
        {"P2W", "P2W", "P2W"},
        {"PT0,05H", "PT0.05H", "PT0.05H"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(canonical(c.text, ASN_DER), c.der) << c.text;
        EXPECT_EQ(canonical(c.text, ASN_CER), c.der) << c.text;
        EXPECT_EQ(canonical(c.text, ASN_BER), c.ber) << c.text;
    }
    for (const char *text : {"P1W2D", "P01Y", "P", "PT", "P1DT", "P1D2Y", "P1.5Y2M", "P1Y.", "P1X", "PT1D"})
        EXPECT_EQ(canonical(text), "<12>") << text;
}

TEST_F(TimeCanonical, IntervalsAndRecurrences) {
    EXPECT_EQ(canonical("R5/2010-01-01T00:00Z/P1D"), "R5/2010-01-01T00:00Z/P1D");
    EXPECT_EQ(canonical("R/P1D"), "R/P1D");
    EXPECT_EQ(canonical("R007/P1D"), "R7/P1D");
    EXPECT_EQ(canonical("2010-01-01T00:00+09:00/2010-01-02T00:00+09:00"), "2010-01-01T00:00+09/2010-01-02T00:00");
    EXPECT_EQ(canonical("2010-01-01T00:00+09:00/2010-01-02T00:00+09:00", ASN_BER),
              "2010-01-01T00:00+09/2010-01-02T00:00+09");
    EXPECT_EQ(canonical("2010-01-01T00:00+09/2010-01-02T00:00-09"), "2010-01-01T00:00+09/2010-01-02T00:00-09");
    EXPECT_EQ(canonical("2010-01-01T00:00+09/2010-01-02T00:00"), "2010-01-01T00:00+09/2010-01-02T00:00");
    EXPECT_EQ(canonical("P0Y1D/2010-01-02"), "P1D/2010-01-02");
    EXPECT_EQ(canonical("R2/2010-01-01/2010-01-05"), "R2/2010-01-01/2010-01-05");
    // The ends must have the same components; only the end may lack a zone.
    EXPECT_EQ(canonical("2010-01-01/2010-01-02T10"), "<12>");
    EXPECT_EQ(canonical("2010-01-01T00:00/2010-01-02T00:00Z"), "<12>");
    EXPECT_EQ(canonical("2010-01-01/P1D/2010-01-02"), "<12>");
    EXPECT_EQ(canonical("P1D/P2D"), "<12>");
    EXPECT_EQ(canonical("R5/P1D/"), "<12>");
}

// The canonical text must fit the caller's 256-octet block with its NUL: a
// longer one is refused and nothing is written past the block.
TEST_F(TimeCanonical, OutputBlockIsBoundsChecked) {
    std::string fits = "10:00:00." + std::string(255 - 9, '0');
    ASSERT_EQ(fits.size(), 255u);
    EXPECT_EQ(canonical(fits.c_str()), fits);
    std::string tooLong = fits + "0";
    EXPECT_EQ(canonical(tooLong.c_str()), "<12>");
    std::string longDuration = "PT1." + std::string(400, '0') + "1S";
    EXPECT_EQ(canonical(longDuration.c_str()), "<12>");
    std::string huge = "10:00:00." + std::string(70000, '0');
    EXPECT_EQ(canonical(huge.c_str()), "<12>") << "more fraction digits than a record holds";
}

TEST_F(TimeCanonical, PrintWithoutBufferAllocatesTheExactLength) {
    IsoTimeText value;
    ASSERT_EQ(time_parse_start_duration(&ctx, "2010-03-26T06:09,5Z/P0Y1M", &value), 0);
    EXPECT_EQ(value.start.flags, TP_YEAR | TP_MONTH | TP_DAY | TP_HOUR | TP_MINUTE | TP_FRACTION | TP_UTC);
    EXPECT_EQ(value.duration.flags, DUR_YEARS | DUR_MONTHS);
    char *text = nullptr;
    ctx.rules = ASN_DER;
    ASSERT_EQ(time_print_start_duration(&ctx, &value, &text), 0);
    EXPECT_STREQ(text, "2010-03-26T06:09.5Z/P1M");
    asn_hook_free(&ctx, text);
    EXPECT_EQ(time_print_start_end(&ctx, &value, &text), TIME_TEXT_INVALID) << "records of another form";
}

TEST_F(TimeCanonical, RecordsAreValidatedBeforePrinting) {
    IsoTimePoint p{};
    p.flags = TP_YEAR | TP_MONTH;
    p.year = 2010;
    p.month = 13;
    EXPECT_EQ(time_point_length(&p), 0u);
    p.month = 3;
    EXPECT_EQ(time_point_length(&p), 7u);
    p.flags = TP_HOUR | TP_ZONE;
    p.hour = 10;
    p.zoneHours = 15;
    p.zoneMinutes = 60;  // carried into the hours: 16
    EXPECT_EQ(time_point_length(&p), 0u);
    p.zoneHours = 14;
    char out[16] = {};
    EXPECT_EQ(time_print_point(&p, out), 5u);
    EXPECT_STREQ(out, "10+15");
    IsoDuration d{};
    d.flags = DUR_SECONDS | DUR_FRACTION;
    d.seconds = 1;
    d.fraction = 100;
    d.fractionDigits = 2;
    EXPECT_EQ(time_duration_length(&d, true), 0u) << "a fraction wider than its digit count";
}

TEST(TimeReadNumber, StopsAtTheFirstNonDigitAndRefusesOverflow) {
    const char *text = "4294967295x";
    TimeTextReader r{nullptr, text, 0, 11, text[0]};
    uint32_t value;
    EXPECT_EQ(time_read_number(&r, &value), 10u);
    EXPECT_EQ(value, 4294967295u);
    EXPECT_EQ(r.current, 'x');
    const char *over = "4294967296";
    TimeTextReader o{nullptr, over, 0, 10, over[0]};
    EXPECT_EQ(time_read_number(&o, &value), 0u);
}

}  // namespace
