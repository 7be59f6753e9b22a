// Fixtures of the checker tests: constraint entries written in a test, small
// schema tables around them, and a context that runs the check walk and
// records what it raised.
#ifndef KORVAN_ASN_CHECK_TEST_SUPPORT_H
#define KORVAN_ASN_CHECK_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "../encoder/encoder_test_support.h"
#include "asn_compare.h"
#include "asn_constraints.h"

namespace cktest {

using enctest::desc_of;
using enctest::MiniTable;

inline ConstraintEntry entry(uint8_t link, uint8_t op, uint32_t index = 0) {
    ConstraintEntry e{};
    e.link = link;
    e.op = op;
    e.arg.index = index;
    return e;
}

inline ConstraintEntry entry(uint8_t link, uint8_t op, int index) {
    return entry(link, op, static_cast<uint32_t>(index));
}

inline ConstraintEntry entry(uint8_t link, uint8_t op, const void *data) {
    ConstraintEntry e{};
    e.link = link;
    e.op = op;
    e.arg.data = data;
    return e;
}

inline uint32_t pair(uint32_t low, uint32_t high) {
    return low | high << 16;
}

// A type with a constraint list starting at `first`.
inline AsnTypeDesc constrained(AsnTypeDesc d, uint16_t first) {
    d.descFlags |= DESC_CONSTRAINED;
    d.constraintIndex = first;
    return d;
}

// What a raise carried: its id and its argument read by the row's kind.
struct Raised {
    int id = -1;
    int64_t number = 0;
    std::string text;
    bool hasArgument = false;
};

inline void record_raise(AsnContext *ctx, int messageId, const void *argument);

// A context over a table whose allocations are counted; check() runs the
// checker as the encode and decode entries do.
class CheckContext : public ::testing::Test {
public:
    static CheckContext *&current() {
        static thread_local CheckContext *fixture = nullptr;
        return fixture;
    }
    Raised raised;

protected:
    void init(const AsnSpecHeader *table) {
        std::memset(static_cast<void *>(&ctx), 0, sizeof ctx);
        ASSERT_EQ(asn_init_context(&ctx, table), ASN_RC_OK);
        counter.install(&ctx);
        ctx.messageBuffer = ctx.diagText;
        ctx.errorHook = &hook;
        current() = this;
        initialised = true;
    }
    // A table of the given types over the given constraint entries.
    void init(std::vector<ConstraintEntry> entries) {
        list = std::move(entries);
        table.constraints(list.data(), inner.empty() ? nullptr : inner.data());
        init(table.header());
    }
    void TearDown() override {
        if (initialised) asn_term_context(&ctx);
        EXPECT_TRUE(counter.live.empty()) << counter.live.size() << " blocks left";
    }
    // The runtime code of a check of a value (a PDU's record or field).
    int check(int pdu, const void *value) {
        raised = {};
        ctx.currentPdu = pdu;
        // Under the root frame an entry links its values under.
        PathFrame root{};
        root.ctx = &ctx;
        root.kind = 2;
        ctx.currentFrame = &root;
        int rc = asn_guarded(&ctx, [&] { ctx.state->checkHook(&ctx, pdu, value); });
        ctx.currentFrame = nullptr;
        if (ctx.state->checkReleaseHook) ctx.state->checkReleaseHook(&ctx);
        return rc;
    }

    MiniTable table;
    std::vector<ConstraintEntry> list;
    std::vector<unsigned char> inner;  // inner-subtype entries, 6 bytes each
    AsnContext ctx;
    BlockCounter counter;
    bool initialised = false;
    const AsnErrorCallback hook = record_raise;
};

inline void record_raise(AsnContext *ctx, int messageId, const void *argument) {
    (void)ctx;
    Raised &r = CheckContext::current()->raised;
    r.id = messageId;
    r.hasArgument = argument != nullptr;
    if (!argument) return;
    switch (asn_message(messageId)->flags & 0x0F) {
    case ARG_INT64:
    case ARG_UINT64:
    case ARG_CHARACTER:
        std::memcpy(&r.number, argument, sizeof r.number);
        break;
    case ARG_TEXT:
    case ARG_TEXT_QUOTED:
        r.text = static_cast<const char *>(argument);
        break;
    default:
        break;
    }
}

// The record of a linked list of elements: node = {next; element}.
template <class Element>
struct Node {
    Node *next;
    Element value;
};

}  // namespace cktest

#endif
