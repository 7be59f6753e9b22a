#include "text_codecs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using korvan::codec::Base64Decode;
using korvan::codec::Base64Encode;

std::string Encode(const std::string &data) {
    std::string out(4 * ((data.size() + 2) / 3) + 1, '#');
    const int n =
        Base64Encode(out.data(), reinterpret_cast<const unsigned char *>(data.data()), static_cast<int>(data.size()));
    EXPECT_EQ(out[n], '\0');
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Returns the decoded bytes, or "<n>" for a non-positive result n.
std::string Decode(const std::string &text) {
    std::vector<unsigned char> out(text.size() / 4 * 3 + 1);
    const int n = Base64Decode(out.data(), text.data(), static_cast<int>(text.size()));
    if (n <= 0) return "<" + std::to_string(n) + ">";
    return std::string(out.begin(), out.begin() + n);
}

TEST(Base64, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &[data, text] : vectors) {
        EXPECT_EQ(Encode(data), text);
        EXPECT_EQ(Decode(text), data.empty() ? "<0>" : data) << text;
    }
}

TEST(Base64, EncodeOfOneByteAndOfNothing) {
    char out[8] = "#######";
    const unsigned char byte = 0xFF;
    EXPECT_EQ(Base64Encode(out, &byte, 1), 4);
    EXPECT_STREQ(out, "/w==");
    EXPECT_EQ(Base64Encode(out, &byte, 0), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(Base64Encode(out, &byte, -3), 0);
}

TEST(Base64, DecoderTrimming) {
    const std::pair<std::string, std::string> cases[] = {
        {"  QUJD\r\n", "ABC"},        // leading blanks skipped, trailing line end stripped
        {"\t QUJD \t-\n", "ABC"},     // trailing blanks, dashes and line characters
        {"QU\nJD", "<-1>"},           // a line break inside a group
        {"QUJ", "<-1>"},              // three characters
        {"", "<0>"},                  // empty text
        {"   ", "<0>"},               // blanks only
        {"QUJD\r\nQUJD", "<-1>"},     // a line break between groups
        {"\nQUJD", "<-1>"},           // line characters are not skipped at the start
        {"QQ==", "A"},                // two pad characters: one byte
        {"QUI=", "AB"},               // one pad character: two bytes
        {"QU*D", "<-1>"},             // a character outside the alphabet
        {"\xD1\xD5\xCA\xC4", "ABC"},  // the high bit is ignored when classifying
    };
    for (const auto &[text, expected] : cases) EXPECT_EQ(Decode(text), expected) << "[" << text << "]";
}

TEST(Base64, PadCharactersInsideDecodeAsZeroBits) {
    EXPECT_EQ(Decode("Q=JD"), std::string("\x40\x02\x43", 3));
    // Stripping stops at four characters, so a short text keeps its line end and fails.
    EXPECT_EQ(Decode("AB\r\n"), "<-1>");
}

TEST(Base64, PadGroupsAreWrittenInFull) {
    unsigned char out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(Base64Decode(out, "QQ==", 4), 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0xEE);
}

TEST(Base64, RoundTripOfEveryLengthAndByte) {
    std::string data;
    for (int i = 0; i < 300; ++i) {
        data.push_back(static_cast<char>(i * 7 + 3));
        EXPECT_EQ(Decode(Encode(data)), data) << i;
    }
}

}  // namespace
