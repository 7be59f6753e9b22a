#include "Spindra.h"

#include <gtest/gtest.h>

namespace {

TEST(SpindraHex, DecodeEdgeCases) {
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(BNSSL_Decode_Hex(out, "0aFF", 4), 2);
    EXPECT_EQ(out[0], 0x00) << "a lower-case letter is a zero nibble";
    EXPECT_EQ(out[1], 0xFF);
    EXPECT_EQ(BNSSL_Decode_Hex(out, "12345", 5), 2);
    EXPECT_EQ(out[2], 0xEE) << "the odd last character writes nothing";
    EXPECT_EQ(BNSSL_Decode_Hex(nullptr, "12", 2), -1);
    EXPECT_EQ(BNSSL_Decode_Hex(out, nullptr, 2), -1);
}

TEST(SpindraHex, EncodeUpperCase) {
    const unsigned char bytes[] = {0xDE, 0xAD, 0x01};
    char out[7];
    EXPECT_EQ(BNSSL_Encode_Hex(out, bytes, 3), 6);
    EXPECT_STREQ(out, "DEAD01");
    EXPECT_EQ(BNSSL_Encode_Hex(out, nullptr, 0), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(BNSSL_Encode_Hex(nullptr, bytes, 3), -1);
    EXPECT_EQ(BNSSL_Encode_Hex(out, nullptr, 3), -1);
}

}  // namespace
