// The trace records: items filled tag by tag from either end, the queue
// printed newest first, the kinds of record the dispatch prints, the
// printer of the context's rules, and display texts at the capacity's edge.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "../test_support.h"
#include "asn_ber_trace.h"
#include "asn_trace.h"

namespace {

class Records : public PrintingContext {
protected:
    void TearDown() override {
        asn_trace_end(&ctx);
        ctx.modeBits &= ~(MODE_TRACE_ACTIVE | MODE_TRACE_FORWARDS);
        PrintingContext::TearDown();
    }
    void begin(bool forwards = false) {
        asn_trace_begin(&ctx);
        ctx.modeBits |= MODE_TRACE_ACTIVE;
        if (forwards) ctx.modeBits |= MODE_TRACE_FORWARDS;
    }
    // One tag event; the type (and a display text) with the innermost.
    void tag_event(uint16_t tag, int64_t length, bool constructed, const AsnTypeDesc *type = nullptr,
                   uint32_t position = 0, const char *display = nullptr) {
        AsnTraceState &t = ctx.trace;
        t.itemTag = tag;
        t.itemValue = length;
        t.flagByte = constructed;
        t.type = type;
        t.position = position;
        if (display) asn_show_text(&ctx, reinterpret_cast<const unsigned char *>(display), std::strlen(display));
        asn_trace_event(&ctx);
    }
    const AsnTypeDesc *integer() const { return &type_named("Version"); }
};

constexpr uint16_t kContext0 = 2u << 14, kInteger = 2, kSequence = 16;

TEST_F(Records, ABackwardsValueCompletesAtItsOutermostTagAndWaitsInTheQueue) {
    begin();
    asn_trace_set(&ctx, reinterpret_cast<uintptr_t>("version"), 1, 0);
    asn_trace_items(&ctx, 2, 0);
    // Innermost first: the record takes the type at once, the tags from the back.
    tag_event(kInteger, 1, false, integer(), 3, "2");
    EXPECT_EQ(ctx.trace.queue, nullptr);
    tag_event(kContext0, 3, true);
    ASSERT_NE(ctx.trace.queue, nullptr);
    const TraceRecord &r = *ctx.trace.queue;
    EXPECT_EQ(r.kind, TRACE_VALUE);
    EXPECT_EQ(r.position, 2u);  // lowered to the outermost tag
    EXPECT_STREQ(reinterpret_cast<const char *>(r.idA), "version");
    EXPECT_EQ(r.idB, 1u);
    EXPECT_STREQ(r.typeName, "Version");
    EXPECT_STREQ(r.displayTypeName, "INTEGER");
    ASSERT_EQ(r.itemCount, 2u);
    const auto *items = static_cast<const TraceItem *>(r.items);
    EXPECT_EQ(items[0].tag, kContext0);
    EXPECT_EQ(items[0].value, 3u);
    EXPECT_EQ(items[1].tag, kInteger);
    EXPECT_EQ(items[1].value, 1u);
    EXPECT_EQ(r.flags & 1, 1u);  // the innermost tag is primitive
    EXPECT_STREQ(r.text, "\"2\"");
    EXPECT_TRUE(printed.empty());
    // The working record is empty for the next value.
    EXPECT_EQ(ctx.trace.record->items, nullptr);
    EXPECT_EQ(ctx.trace.record->text[0], 0);
    asn_trace_flush(&ctx);
    EXPECT_EQ(printed, "    version CONTEXT 0 length 3, UNIVERSAL 2 length 1: Version = \"2\"\n");
    EXPECT_EQ(ctx.trace.queue, nullptr);
}

TEST_F(Records, TheQueueFlushesNewestFirst) {
    begin();
    for (const char *name : {"c", "b", "a"}) {
        asn_trace_set(&ctx, reinterpret_cast<uintptr_t>(name), 0, 0);
        asn_trace_items(&ctx, 1, 0);
        tag_event(kInteger, -1, false, integer());
    }
    asn_trace_flush(&ctx);
    EXPECT_EQ(printed,
              "a UNIVERSAL 2 indefinite length: Version\n"
              "b UNIVERSAL 2 indefinite length: Version\n"
              "c UNIVERSAL 2 indefinite length: Version\n");
}

TEST_F(Records, AForwardsValuePrintsOnceItHasItsTypeAndQueuesNothing) {
    begin(true);
    asn_trace_set(&ctx, 0, 4, 0);
    asn_trace_items(&ctx, 2, 1);
    tag_event(kContext0, -1, true);  // outermost first: filled from the front
    EXPECT_TRUE(printed.empty());
    tag_event(kSequence, -1, true, &type_named("AlgorithmIdentifier"), 2);
    EXPECT_EQ(printed,
              "  [4] CONTEXT 0 indefinite length, UNIVERSAL 16 indefinite length constructed: AlgorithmIdentifier\n");
    EXPECT_EQ(ctx.trace.queue, nullptr);
    asn_trace_flush(&ctx);  // nothing waits while filling forwards
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
}

TEST_F(Records, WidthAndTextRecordsPrintWithoutAPrinter) {
    begin();
    asn_trace_items(&ctx, 2, 2);  // a width list stays of kind 0
    for (uint32_t width : {1u, 0u}) {
        ctx.trace.position = width;
        asn_trace_event(&ctx);
    }
    ASSERT_NE(ctx.trace.queue, nullptr);
    EXPECT_EQ(ctx.trace.queue->kind, TRACE_WIDTHS);
    asn_trace_flush(&ctx);
    EXPECT_EQ(printed, std::string(5, ' ') + std::string(3, ' '));
    printed.clear();
    alignas(TraceRecord) unsigned char block[TRACE_RECORD_HEADER + 16] = {};
    auto *text = reinterpret_cast<TraceRecord *>(block);
    text->kind = TRACE_TEXT;
    std::strcpy(text->text, "a note");
    asn_trace_dispatch(&ctx, text, 6);
    text->kind = 9;  // unknown kinds print nothing
    asn_trace_dispatch(&ctx, text, 6);
    EXPECT_EQ(printed, "a note\n");
}

TEST_F(Records, RulesWithoutAPrinterRaiseMessage63AtTheFirstRecord) {
    for (int rules : {ASN_PER_ALIGNED, ASN_XER, ASN_EXER, ASN_ECN}) {
        SCOPED_TRACE(rules);
        begin();
        ctx.rules = rules;
        asn_trace_set(&ctx, 0, 1, 0);
        asn_trace_items(&ctx, 1, 0);
        tag_event(kInteger, 1, false, integer());
        EXPECT_EQ(run([&] { asn_trace_flush(&ctx); }), ASN_RC_RULES_NOT_LINKED);
        EXPECT_EQ(ctx.state->lastMessage, 63);
        EXPECT_EQ(ctx.trace.queue, nullptr);  // the record went with the raise
        asn_trace_end(&ctx);
    }
    EXPECT_EQ(printed.find("UNIVERSAL"), std::string::npos);
    ctx.rules = ASN_BER;
}

TEST_F(Records, ADisplayAtTheCapacityIsQueuedWhole) {
    // Limit 100 in 150-octet blocks: a capacity of 78 characters.
    ctx.displayLimit = 100;
    ctx.blockSize = 150;
    begin();
    ASSERT_EQ(ctx.trace.displayCapacity, 78u);
    std::string value(200, 'x');
    asn_trace_items(&ctx, 1, 0);
    asn_show_text(&ctx, reinterpret_cast<const unsigned char *>(value.data()), 200);
    std::string shown = ctx.trace.displayText;
    EXPECT_GT(shown.size(), TRACE_INLINE_CAPACITY);
    EXPECT_LE(shown.size(), 78u);
    tag_event(12, 200, false, integer());
    ASSERT_NE(ctx.trace.queue, nullptr);
    EXPECT_EQ(ctx.trace.queue->text, shown);
    asn_trace_flush(&ctx);
    EXPECT_NE(printed.find("= " + shown + "\n"), std::string::npos) << printed;
}

TEST_F(Records, NothingIsRecordedWhileTracingIsOff) {
    asn_trace_begin(&ctx);
    asn_trace_items(&ctx, 1, 0);
    tag_event(kInteger, 1, false, integer());
    EXPECT_EQ(ctx.trace.queue, nullptr);
}

}  // namespace
