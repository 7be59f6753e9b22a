// The ISO 8601 time-value validator through hand-built constraint lists:
// settings words of each form, recurrence digits and duration ranges.
#include "check_test_support.h"

namespace {

using namespace cktest;

// The settings entries in SetUp pass 0 to 4 as pair's second argument, which are the positions in
// this array.
const uint32_t kSettings[] = {
    TS_DATE | TS_MONTH | TS_DAY,                   // 0: YMD
    TS_TIME | TS_HOURS | TS_MINUTES | TS_SECONDS,  // 1: HMS
    TS_TIME | TS_HOURS | TS_MINUTES | TS_SECONDS | TS_MIDNIGHT_START,
    TS_TIME | TS_HOURS | TS_MINUTES | TS_DIFFERENCE,  // 3: HM with a difference
    TS_ANY,                                           // 4
};
// kOneToTwoDigits accepts R3 and R12 and rejects R123 with 3. Against kTwoOrMoreDigits, R5 fails
// with 1 and an empty R/ holds.
const uint32_t kOneToTwoDigits[2] = {1, 2};
const uint32_t kTwoOrMoreDigits[2] = {2, 0};
// The range P1D to P5D: P3D and P5D hold, while P6D and PT72H are reported out of range.
const char *const kOneToFiveDays[2] = {"P1D", "P5D"};

class TimeValues : public CheckContext {
protected:
    void SetUp() override {
        // Type i + 1 is a pointer-held time text checked by entry i, which is why the enum below
        // starts at 1.
        for (uint16_t i = 0; i < 8; ++i)
            table.add(
                constrained(desc_of(KIND_TIME_TEXT, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER), i),
                {enctest::universal(14)});
        init({entry(LINK_END, CK_TIME_SETTINGS, pair(1, 0)), entry(LINK_END, CK_TIME_SETTINGS, pair(1, 1)),
              entry(LINK_END, CK_TIME_SETTINGS, pair(1, 2)), entry(LINK_END, CK_TIME_SETTINGS, pair(1, 3)),
              entry(LINK_END, CK_TIME_SETTINGS, pair(1, 4)), entry(LINK_END, CK_RECURRENCE, kOneToTwoDigits),
              entry(LINK_END, CK_RECURRENCE, kTwoOrMoreDigits), entry(LINK_END, CK_RANGE, kOneToFiveDays)});
        // These point at a static array, so they stay valid for every check in the test.
        ctx.state->timeSettings = kSettings;
        ctx.state->timeSettingsCount = sizeof kSettings / sizeof kSettings[0];
    }
    // check receives the address of a char pointer into a fresh copy, since DESC_POINTER types
    // hold a char *.
    int text(int pdu, const char *value) {
        std::string copy(value);
        const char *p = copy.c_str();
        return check(pdu, &p);
    }
};

// Each value is both the PDU number and one more than its entry index. For example, kDurationRange
// = 8 is checked by entry 7, the CK_RANGE.
enum : int { kYmd = 1, kHms, kHmsMidnightStart, kDifference, kAny, kRecurrence1To2, kRecurrence2Up, kDurationRange };

TEST_F(TimeValues, EdgeCasesOfEachForm) {
    struct Case {
        int pdu;
        const char *value;
        int message;  // 0: holds
        // -1 leaves raised.number unchecked. The two recurrence-digit cases compare it with the
        // digit count.
        int64_t detail = -1;
    } cases[] = {
        {kYmd, "2010-02-29", MSG_CK_TIME_SYNTAX},
        {kYmd, "2000-02-29", 0},
        {kYmd, "1900-02-29", MSG_CK_TIME_SYNTAX},
        {kYmd, "2010-02-28", 0},
        {kYmd, "2010-13-01", MSG_CK_TIME_SYNTAX},
        {kYmd, "2010-02", MSG_CK_TIME_SYNTAX},
        {kHms, "24:00:00", 0},
        {kHms, "24:00:01", MSG_CK_TIME_SYNTAX},
        {kHms, "23:59:60", 0},
        {kHms, "12:60:00", MSG_CK_TIME_SYNTAX},
        {kHms, "12:00:00x", MSG_CK_TIME_SYNTAX},
        {kHmsMidnightStart, "24:00:00", MSG_CK_TIME_SYNTAX},
        {kHmsMidnightStart, "00:00:00", 0},
        {kDifference, "10:00+15:00", 0},
        {kDifference, "10:00+15:01", MSG_CK_TIME_SYNTAX},
        {kDifference, "10:00", MSG_CK_TIME_SYNTAX},
        {kAny, "2010-W53-7", 0},
        {kAny, "2010-366", 0},
        {kAny, "19C", 0},
        {kAny, "2010-01-02T10:00:00Z", 0},
        {kAny, "P1Y2M3DT4H5M6S", 0},
        {kAny, "PT", MSG_CK_TIME_SYNTAX},
        {kAny, "P", MSG_CK_TIME_SYNTAX},
        {kAny, "P01Y", MSG_CK_TIME_SYNTAX},
        {kAny, "2010-01-01/2010-01-02", 0},
        {kAny, "2010-01-02/2010-01-01", MSG_CK_TIME_SYNTAX},
        {kAny, "P1D/P2D", MSG_CK_TIME_SYNTAX},
        {kAny, "R5/2010-01-01/P1D", 0},
        {kRecurrence1To2, "R3/P1D", 0},
        {kRecurrence1To2, "R12/P1D", 0},
        {kRecurrence1To2, "R123/P1D", MSG_CK_RECURRENCE_DIGITS, 3},
        {kRecurrence1To2, "R/P1D", MSG_CK_RECURRENCE_MISSING},
        {kRecurrence1To2, "P1D", MSG_CK_TIME_SYNTAX},
        {kRecurrence2Up, "R/P1D", 0},
        {kRecurrence2Up, "R5/P1D", MSG_CK_RECURRENCE_DIGITS, 1},
        {kDurationRange, "P3D", 0},
        {kDurationRange, "P5D", 0},
        {kDurationRange, "P6D", MSG_CK_DURATION_RANGE},
        {kDurationRange, "PT72H", MSG_CK_DURATION_RANGE},
    };
    for (const Case &c : cases) {
        int rc = text(c.pdu, c.value);
        if (c.message == 0) {
            EXPECT_EQ(rc, 0) << c.value << " (list " << c.pdu << "): " << ctx.diagText;
            continue;
        }
        EXPECT_EQ(rc, asn_message(c.message)->returnCode) << c.value << " (list " << c.pdu << ")";
        EXPECT_EQ(raised.id, c.message) << c.value << ": " << ctx.diagText;
        if (c.detail >= 0) EXPECT_EQ(raised.number, c.detail) << c.value;
    }
}

TEST_F(TimeValues, SyntaxMessagesNameWhatWasExpected) {
    // The minutes stop after one digit.
    EXPECT_EQ(text(kHms, "12:6"), asn_message(MSG_CK_TIME_SYNTAX)->returnCode);
    EXPECT_EQ(raised.id, MSG_CK_TIME_SYNTAX);
    EXPECT_FALSE(raised.text.empty());
    EXPECT_NE(std::string(ctx.diagText).find("0270"), std::string::npos) << ctx.diagText;
}

}  // namespace
