#include "card/card_commands.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace dornell::card;
using Bytes = std::vector<std::uint8_t>;

std::array<std::uint8_t, kAtrBufferSize> AtrBuffer(Bytes atr) {
    std::array<std::uint8_t, kAtrBufferSize> buffer{};
    std::copy_n(atr.begin(), std::min(atr.size(), buffer.size()), buffer.begin());
    return buffer;
}

TEST(CardType, ComesFromTheFirstThirteenBytesOfTheAnswerToReset) {
    struct Case {
        Bytes atr;
        CardType type;
    } cases[] = {
        {{0x3B, 0x2A, 0x00, 0x80, 0x65, 0xA2, 0x01, 0x02, 0x01, 0x31, 0x72, 0xD6, 0x43}, CardType::Type1},
        {{0x3B, 0x2A, 0x00, 0x80, 0x65, 0xA2, 0x01, 0x02, 0x01, 0x31, 0x72, 0xD6, 0x43, 0x11, 0x22}, CardType::Type1},
        {{0x3B, 0x6D, 0x00, 0x00, 0x80, 0x31, 0x80, 0x65, 0xB0, 0x83, 0x01, 0x02, 0x90, 0x83, 0x00, 0x90, 0x00},
         CardType::Type7},
        // One byte off the prefix, or a prefix cut short: the zero fill takes part.
        {{0x3B, 0x6D, 0x00, 0x00, 0x80, 0x31, 0x80, 0x65, 0xB0, 0x83, 0x01, 0x02, 0x91}, CardType::Type8},
        {{0x3B, 0x2A, 0x00, 0x80, 0x65, 0xA2}, CardType::Type8},
        {{}, CardType::Type8},
    };
    for (const auto &c : cases) EXPECT_EQ(CardTypeFromAtr(AtrBuffer(c.atr)), c.type) << c.atr.size();
}

TEST(CardType, NamesTheApplicationToSelect) {
    EXPECT_FALSE(AppletFor(CardType::Type1));
    ASSERT_TRUE(AppletFor(CardType::Type7));
    EXPECT_EQ(AppletFor(CardType::Type7)->fileIdHex, "F300");
    EXPECT_EQ(AppletFor(CardType::Type7)->aidHex, "D4106509900030");
    EXPECT_EQ(AppletFor(CardType::Type8)->aidHex, "D4107600000070");
}

TEST(SelectCommand, CarriesTheDecodedId) {
    EXPECT_EQ(SelectCommand(kSelectByFileId, "F300"), (Bytes{0x00, 0xA4, 0x01, 0x00, 0x02, 0xF3, 0x00}));
    EXPECT_EQ(SelectCommand(kSelectByName, "D4106509900030"),
              (Bytes{0x00, 0xA4, 0x04, 0x00, 0x07, 0xD4, 0x10, 0x65, 0x09, 0x90, 0x00, 0x30}));
    // An odd last digit is dropped.
    EXPECT_EQ(SelectCommand(kSelectByFileId, "F30"), (Bytes{0x00, 0xA4, 0x01, 0x00, 0x01, 0xF3}));
}

TEST(VerifyCommand, PadsThePinWithZeroBytes) {
    const auto four = VerifyCommand(kPinReferenceGlobal, "1234");
    EXPECT_EQ(Bytes(four.begin(), four.end()), (Bytes{0x00, 0x20, 0x00, 0x01, 0x08, '1', '2', '3', '4', 0, 0, 0, 0}));
    const auto eight = VerifyCommand(kPinReferenceSpecific, "abcdefgh");
    EXPECT_EQ(Bytes(eight.begin(), eight.end()),
              (Bytes{0x00, 0x20, 0x00, 0x81, 0x08, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}));
    const auto nine = VerifyCommand(kPinReferenceGlobal, "123456789");
    EXPECT_EQ(nine[12], '8');
}

TEST(StatusWord, IsTheLastTwoBytesOfAnAnswerOfAtLeastTwo) {
    struct Case {
        Bytes response;
        bool hasStatus;
        bool success;
        bool otherReference;
    } cases[] = {
        {{0x90, 0x00}, true, true, false},
        {{0x61, 0x10}, true, true, false},
        {{0x6A, 0x88}, true, false, true},
        {{0x6A, 0x82}, true, false, true},
        {{0x6A, 0x80}, true, false, false},
        {{0x63, 0xC2}, true, false, false},
        // Data before the status: its first byte is not the status.
        {{0x90, 0x01, 0x02, 0x63, 0xC1}, true, false, false},
        {{0x6F, 0x02, 0x84, 0x00, 0x90, 0x00}, true, true, false},
        {{0x90}, false, false, false},
        {{}, false, false, false},
    };
    for (const auto &c : cases) {
        const auto status = StatusOf(c.response);
        ASSERT_EQ(status.has_value(), c.hasStatus) << c.response.size();
        if (!status) continue;
        EXPECT_EQ(IsSuccess(*status), c.success) << int(status->sw1) << ' ' << int(status->sw2);
        EXPECT_EQ(AsksOtherPinReference(*status), c.otherReference) << int(status->sw1) << ' ' << int(status->sw2);
    }
}

}  // namespace
