// The display writers within the display limit and the record's capacity,
// and the capacity a traced call's record starts with.
#include <string>
#include <vector>

#include "../test_support.h"
#include "asn_trace.h"

namespace {

class Display : public CountedContext {
protected:
    void TearDown() override {
        asn_trace_end(&ctx);
        CountedContext::TearDown();
    }
    void begin(uint32_t limit, uint32_t blockSize) {
        ctx.displayLimit = limit;
        ctx.blockSize = blockSize;
        asn_trace_begin(&ctx);
    }
    std::string shown() const { return ctx.trace.displayText; }
};

TEST_F(Display, CapacityFromTheLimitAndTheBlockSize) {
    struct Case {
        uint32_t limit, blockSize, capacity;
    } cases[] = {
        {100, 150, 78}, {35, 0, 40}, {100, 0, 105}, {100, 100, 40}, {0, 0, 40}, {300, 4096, 305},
    };
    for (const Case &c : cases) {
        begin(c.limit, c.blockSize);
        EXPECT_EQ(ctx.trace.displayCapacity, c.capacity) << c.limit << " / " << c.blockSize;
        EXPECT_EQ(ctx.trace.displayText, ctx.trace.record->text);
    }
    asn_trace_end(&ctx);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(Display, TextsAreCutAtTheLimitAndTheirOddCharactersReplaced) {
    begin(35, 0);
    std::string hundred(100, 'x');
    asn_show_text(&ctx, reinterpret_cast<const unsigned char *>(hundred.data()), 100);
    EXPECT_EQ(shown(), "\"" + std::string(35, 'x') + "\"...");
    const unsigned char bell[] = {'a', 0x07, 'b'};
    asn_show_text(&ctx, bell, 3);
    EXPECT_EQ(shown(), "\"a?b\"");
}

TEST_F(Display, ATextBeyondTheCapacityIsShortenedToIt) {
    begin(100, 150);  // capacity 78: no block may grow past the block size
    std::string hundred(100, 'y');
    asn_show_text(&ctx, reinterpret_cast<const unsigned char *>(hundred.data()), 100);
    std::string text = shown();
    EXPECT_LE(text.size(), 78u);
    EXPECT_EQ(text.substr(text.size() - 4), "\"...");
    EXPECT_EQ(text.find_first_not_of('y', 1), text.size() - 4);
}

TEST_F(Display, WithoutALimitTheRecordGrows) {
    begin(0, 0);
    std::string long_(200, 'z');
    asn_show_text(&ctx, reinterpret_cast<const unsigned char *>(long_.data()), 200);
    EXPECT_EQ(shown(), "\"" + long_ + "\"");
    EXPECT_GE(ctx.trace.displayCapacity, 202u);
    EXPECT_EQ(counter.live.size(), 1u) << "the grown record's block";
    asn_trace_end(&ctx);
    EXPECT_TRUE(counter.live.empty());
}

TEST_F(Display, HexAndWideCharacters) {
    begin(35, 0);
    const unsigned char bits[] = {0xA5, 0xF0};
    asn_show_hex(&ctx, bits, 2, 4);
    EXPECT_EQ(shown(), "0xFBA5F0") << "the complement of the unused bits first";
    asn_show_hex(&ctx, bits, 2, 0);
    EXPECT_EQ(shown(), "0xA5F0");
    std::vector<unsigned char> many(40, 0x11);
    asn_show_hex(&ctx, many.data(), 40, 0);
    EXPECT_EQ(shown(), "0x" + std::string(34, '1') + "...");  // 35 / 2 bytes
    const uint16_t units[] = {0x263A, 0x0041};
    asn_show_wide(&ctx, units, 2, 2);
    EXPECT_EQ(shown(), "0x263A0041");
    const uint32_t wide[] = {0x1F600};
    asn_show_wide(&ctx, wide, 4, 1);
    EXPECT_EQ(shown(), "0x0001F600");
}

TEST_F(Display, NumbersAtMostTwentyWithTheLastGivingWayToTheMark) {
    begin(35, 0);
    std::vector<uint32_t> values(25);
    for (uint32_t i = 0; i < 25; ++i) values[i] = i + 1;
    asn_show_numbers(&ctx, values.data(), 4, 4, 25);
    std::string expected = "{";
    for (int i = 1; i <= 19; ++i) expected += " " + std::to_string(i);
    EXPECT_EQ(shown(), expected + " ... }");
    asn_show_numbers(&ctx, values.data(), 4, 4, 3);
    EXPECT_EQ(shown(), "{ 1 2 3 }");
    const uint8_t bytes[] = {7, 0, 9, 0};
    asn_show_numbers(&ctx, bytes, 1, 2, 2);
    EXPECT_EQ(shown(), "{ 7 9 }") << "stride apart";
}

TEST_F(Display, ObjectIdentifiersAsTextOrTheirOctets) {
    begin(35, 0);
    const unsigned char cn[] = {0x55, 0x04, 0x03};
    asn_show_oid(&ctx, cn, 3, 0);
    EXPECT_NE(shown().find("2 5 4 3"), std::string::npos) << shown();
    const unsigned char broken[] = {0x55, 0x84};  // an unterminated arc
    asn_show_oid(&ctx, broken, 2, 0);
    EXPECT_EQ(shown(), "0x5584");
}

}  // namespace
