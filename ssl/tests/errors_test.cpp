#include <gtest/gtest.h>

#include "KorvanSSL.h"
#include "errors.h"

namespace {

struct TextCase {
    int code;
    int table;
    const char *text;
};

const TextCase kTextCases[] = {
    {39013, 1, "socket read wait"},           {39001, 1, "invalid input"},
    {39217, 1, "tempkeycb_getrandom failed"}, {39150, 1, "alert recv"},
    {39013, 0, "UnDefined Error Reason"},     {39013, 2, "UnDefined Error Reason"},
    {0, 1, "UnDefined Error Reason"},         {39999, 1, "UnDefined Error Reason"},
    {39213, 1, "UnDefined Error Reason"},     {39033, 1, "too many empty records"},
};

TEST(ErrorTexts, LookupFollowsTheTable) {
    for (const auto &c : kTextCases)
        EXPECT_STREQ(KVL_SSL_GetErrorReason(c.code, c.table), c.text) << c.code << " table " << c.table;
}

TEST(ErrorTexts, FiftySixCodesHaveTexts) {
    int named = 0;
    for (int code = 39000; code <= 39300; ++code)
        if (std::string(KVL_SSL_GetErrorReason(code, 1)) != "UnDefined Error Reason") ++named;
    EXPECT_EQ(named, 56);
}

TEST(ErrorTexts, AlertCodesAreTheDescriptions) {
    EXPECT_FALSE(kssl::is_alert_code(39100));
    EXPECT_FALSE(kssl::is_alert_code(39150));
    EXPECT_TRUE(kssl::is_alert_code(39101));
    EXPECT_TRUE(kssl::is_alert_code(39147));
    EXPECT_TRUE(kssl::is_alert_code(39149));
}

TEST(Version, IsConstantBeforeAnyContext) {
    EXPECT_STREQ(KVL_SSL_GetVersion(), "1.6.0.0");
}

}  // namespace
