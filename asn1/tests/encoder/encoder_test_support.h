// Fixtures of the encoder tests: a counted context that encodes; the hex
// texts and the small schema tables come from schema_builder.h.
#ifndef KORVAN_ASN_ENCODER_TEST_SUPPORT_H
#define KORVAN_ASN_ENCODER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../src/encoder/ber_encoder.h"
#include "../schema_builder.h"
#include "../test_support.h"
#include "asn_table.h"
#include "entries.h"

namespace enctest {

using asntest::Bytes;
using asntest::context;
using asntest::desc_of;
using asntest::hex;
using asntest::hex_of;
using asntest::MiniTable;
using asntest::universal;

// A context over a table whose allocations are counted; encode() runs the
// runtime entry and keeps the octets.
class EncoderContext : public ::testing::Test {
protected:
    void init(const AsnSpecHeader *table) {
        std::memset(static_cast<void *>(&ctx), 0, sizeof ctx);
        ASSERT_EQ(asn_init_context(&ctx, table), ASN_RC_OK);
        counter.install(&ctx);
        ctx.messageBuffer = ctx.diagText;
        // The checks the encoder makes itself stay on; the constraint checker,
        // not part of this build (its slot refuses), stands for one that
        // accepts every value.
        ctx.state->checkHook = accept_every_value;
        initialised = true;
    }
    void TearDown() override {
        if (initialised) asn_term_context(&ctx);
        EXPECT_TRUE(counter.live.empty()) << counter.live.size() << " blocks left";
    }
    // Selects rules directly, CER included (present but not enabled by the link).
    void rules(int r) {
        ctx.rules = r;
        if (r == ASN_CER) ctx.modeBits |= MODE_CER_ENABLED;
    }
    // The runtime code; `octets` holds the encoding on success.
    int encode(int pdu, const void *value) {
        AsnBuffer out{0, nullptr};
        octets.clear();
        int rc = asn_encode(&ctx, pdu, value, &out);
        if (rc == 0) {
            octets.assign(out.data, out.data + out.length);
            mem_free(&ctx, out.data);
        } else {
            EXPECT_EQ(out.length, 0u);
        }
        return rc;
    }
    std::string encoded(int pdu, const void *value) {
        int rc = encode(pdu, value);
        return rc == 0 ? hex_of(octets) : "rc " + std::to_string(rc) + ": " + ctx.diagText;
    }
    // The message a failed encode raised.
    int message() const { return ctx.state->lastMessage; }

    AsnContext ctx;
    BlockCounter counter;
    Bytes octets;
    bool initialised = false;
};

}  // namespace enctest

#endif
