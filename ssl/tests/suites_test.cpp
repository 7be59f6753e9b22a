#include <gtest/gtest.h>

#include "suites.h"

namespace kssl {
namespace {

Bytes bytes(std::initializer_list<uint8_t> b) {
    return Bytes(b);
}

TEST(Suites, CodesBecomeWireSuitesInTheCallersOrder) {
    EXPECT_EQ(suite_list_from_codes(bytes({0x6D, 0x03, 0x04, 0x05, 0x0A})),
              bytes({0x01, 0x09, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05, 0x00, 0x0A}));
    EXPECT_EQ(suite_list_from_codes(bytes({0x07, 0x0B, 0x0C, 0x6E, 0x0B})),
              bytes({0x00, 0x2F, 0x01, 0x0A, 0x00, 0x2F}));
    EXPECT_TRUE(suite_list_from_codes(bytes({0x07})).empty());
}

TEST(Suites, OnlyNullCompressionExists) {
    EXPECT_EQ(compression_list_from_codes(bytes({0x00, 0x01})), bytes({0x00}));
    EXPECT_TRUE(compression_list_from_codes({}).empty());
}

TEST(Suites, ServerPreferenceWins) {
    const Bytes ours = bytes({0x00, 0x0A, 0x01, 0x09});
    EXPECT_EQ(choose_suite(ours, bytes({0x01, 0x09, 0x00, 0x0A}), 2), 0x000A);
    EXPECT_EQ(choose_suite(ours, bytes({0x00, 0x04}), 2), std::nullopt);
}

TEST(Suites, V2SpecsCountOnlyWithALeadingZero) {
    const Bytes ours = bytes({0x00, 0x0A});
    EXPECT_EQ(choose_suite(ours, bytes({0x01, 0x00, 0x80, 0x00, 0x00, 0x0A}), 3), 0x000A);
    EXPECT_EQ(choose_suite(ours, bytes({0x01, 0x00, 0x0A}), 3), std::nullopt);
}

struct ParamCase {
    uint16_t suite;
    int keyBlockBlocks;  // (2 x (key + IV + MAC) + 15) / 16
};

TEST(Suites, ParametersGiveTheKeyBlockSize) {
    for (auto c : {ParamCase{0x0109, 7}, ParamCase{0x0004, 4}, ParamCase{0x000A, 7}, ParamCase{0x0003, 3}}) {
        auto p = suite_params(c.suite);
        ASSERT_TRUE(p) << c.suite;
        EXPECT_EQ((2 * (p->keyLength + p->ivLength + p->macLength) + 15) / 16, c.keyBlockBlocks) << c.suite;
    }
    EXPECT_FALSE(suite_params(0x0006));
    EXPECT_FALSE(suite_params(0x0008));
    EXPECT_TRUE(suite_is_export(0x0008));
    EXPECT_FALSE(suite_is_export(0x0004));
}

}  // namespace
}  // namespace kssl
