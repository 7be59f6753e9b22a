#include "text_codecs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using korvan::codec::DecodeHex;
using korvan::codec::EncodeHex;

TEST(Hex, EncodesUpperCaseAndTerminates) {
    const unsigned char bytes[] = {0x00, 0x9F, 0xAB, 0xFF};
    char out[10] = "#########";
    EXPECT_EQ(EncodeHex(out, bytes, 4), 8);
    EXPECT_STREQ(out, "009FABFF");
    EXPECT_EQ(EncodeHex(out, bytes, 0), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(EncodeHex(out, bytes, -1), 0);
}

TEST(Hex, DecodeTreatsStrayCharactersAsZero) {
    struct Case {
        std::string text;
        int length;
        std::string bytes;
    } cases[] = {
        {"0aFF", 4, std::string("\x00\xFF", 2)},  // lower case is not a digit
        {"ABCDE", 5, "\xAB\xCD"},                 // odd last character ignored
        {"G1zz", 4, std::string("\x01\x00", 2)},
        {"12", 1, ""},
        {"12", -4, ""},
    };
    for (const auto &c : cases) {
        unsigned char out[8] = {};
        const int n = DecodeHex(out, c.text.c_str(), c.length);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), static_cast<std::size_t>(n)), c.bytes) << c.text;
    }
}

TEST(Hex, RoundTrip) {
    unsigned char bytes[256], back[256];
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<unsigned char>(i);
    char text[513];
    ASSERT_EQ(EncodeHex(text, bytes, 256), 512);
    ASSERT_EQ(DecodeHex(back, text, 512), 256);
    EXPECT_EQ(std::memcmp(bytes, back, 256), 0);
}

}  // namespace
