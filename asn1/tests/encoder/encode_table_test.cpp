// The encoder on the library's own table: DEFAULT values that are records
// holding open types, left out under DER when they equal their defaults.
#include <gtest/gtest.h>

#include <string>

#include "../test_support.h"
#include "asn_free.h"
#include "encoder_test_support.h"

namespace {

using namespace enctest;

class TableEncode : public CountedContext {
protected:
    // The constraint checker is not part of this build (its slot refuses):
    // one that accepts every value stands for it.
    void SetUp() override {
        CountedContext::SetUp();
        ctx.state->checkHook = accept_every_value;
    }
    // Decodes under BER, then encodes under the given rules; the octets in hex.
    std::string reencode(const char *pdu, const std::string &input, int rules) {
        int number = pdu_named(pdu);
        Bytes bytes = hex(input);
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
        void *value = nullptr;
        asn_set_rules(&ctx, ASN_BER);
        if (int rc = asn_decode(&ctx, &number, &in, &value)) return "decode " + std::to_string(rc);
        asn_set_rules(&ctx, rules);
        AsnBuffer out{0, nullptr};
        int rc = asn_encode(&ctx, number, value, &out);
        std::string result = rc ? "encode " + std::to_string(rc) + ": " + ctx.diagText : hex_of(out.data, out.length);
        if (out.data) mem_free(&ctx, out.data);
        EXPECT_EQ(asn_free_pdu(&ctx, number, value), 0);
        return result;
    }
};

TEST_F(TableEncode, PssParametersEqualToTheirDefaultsAreLeftOut) {
    // Every component given with its DEFAULT value: sha1 with NULL parameters,
    // MGF1 with sha1, salt length 20, trailer field 1.
    const std::string defaults =
        "30 31 A0 0B 30 09 06 05 2B 0E 03 02 1A 05 00"
        " A1 18 30 16 06 09 2A 86 48 86 F7 0D 01 01 08 30 09 06 05 2B 0E 03 02 1A 05 00"
        " A2 03 02 01 14 A3 03 02 01 01";
    EXPECT_EQ(reencode("RSASSA-PSS-params", defaults, ASN_DER), "30 00");
    EXPECT_EQ(reencode("RSASSA-PSS-params", defaults, ASN_BER), hex_of(hex(defaults)));
    // Other values stay: SHA-256, a 32-octet salt.
    const std::string sha256 =
        "30 34 A0 0F 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00"
        " A1 1C 30 1A 06 09 2A 86 48 86 F7 0D 01 01 08 30 0D 06 09 60 86 48 01 65 03 04 02 01 05 00"
        " A2 03 02 01 20";
    EXPECT_EQ(reencode("RSASSA-PSS-params", sha256, ASN_DER), hex_of(hex(sha256)));
    // sha1 without its NULL parameters is not the DEFAULT value's encoding.
    EXPECT_EQ(reencode("RSASSA-PSS-params", "30 0B A0 09 30 07 06 05 2B 0E 03 02 1A", ASN_DER),
              "30 0B A0 09 30 07 06 05 2B 0E 03 02 1A");
}

TEST_F(TableEncode, ExtensionCriticalFalseIsLeftOutUnderDer) {
    const std::string explicitFalse = "30 0C 06 03 55 1D 0F 01 01 00 04 02 03 00";
    EXPECT_EQ(reencode("Extension", explicitFalse, ASN_DER), "30 09 06 03 55 1D 0F 04 02 03 00");
    EXPECT_EQ(reencode("Extension", explicitFalse, ASN_BER), hex_of(hex(explicitFalse)));
    EXPECT_EQ(reencode("Extension", "30 0C 06 03 55 1D 0F 01 01 FF 04 02 03 00", ASN_DER),
              "30 0C 06 03 55 1D 0F 01 01 FF 04 02 03 00");
}

}  // namespace
