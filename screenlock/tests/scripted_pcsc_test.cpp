// The scripted PC/SC service itself: the scenarios the screen lock's tests rely on mean
// what they say.
#include "scripted_pcsc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace dornell;
using namespace dornell::scripted;

ScriptedPcsc Service(const std::string &text) {
    std::string error;
    auto scenario = ParseScenario(text, &error);
    EXPECT_TRUE(scenario) << error;
    return ScriptedPcsc(scenario ? std::move(*scenario) : Scenario{});
}

TEST(ScriptedScenario, RefusesWhatItDoesNotKnow) {
    for (const char *line : {"readr x", "card x in", "card 0 maybe", "atr 3B 6", "at x insert", "at 3 eject",
                             "apdu 00A4 9000", "protocol 3", "pin-reference 0181", "tries many"}) {
        std::string error;
        EXPECT_FALSE(ParseScenario(std::string("reader R\n") + line + "\n", &error)) << line;
        EXPECT_EQ(error, line);
    }
    const auto scenario =
        ParseScenario("# a comment\nreader A B\ncard 0 out\natr 3b 6d\npin 12#4\nat 3 insert\napdu 00 20 = 90 00\n");
    ASSERT_TRUE(scenario);
    EXPECT_EQ(scenario->readers, std::vector<std::string>{"A B"});
    EXPECT_EQ(scenario->atr, (Bytes{0x3B, 0x6D}));
    EXPECT_EQ(scenario->pin, "12#4");
    EXPECT_EQ(scenario->timeline.size(), 1u);
}

TEST(ScriptedScenario, TheTimelineMovesWithThePolls) {
    ScriptedPcsc pcsc = Service("reader R\ncard 0 out\nat 2 insert\nat 4 remove\n");
    pcsc::Context context = 0;
    pcsc.EstablishContext(0, &context);
    char readers[64];
    pcsc::Handle card = 0;
    pcsc::Dword protocol = 0;
    pcsc::Dword length = sizeof readers;
    pcsc.ListReaders(context, readers, &length);  // poll 1: out
    EXPECT_EQ(pcsc.Connect(context, "R", pcsc::kShareShared, 3, &card, &protocol), kNoSmartcard);
    length = sizeof readers;
    pcsc.ListReaders(context, readers, &length);  // poll 2: in
    ASSERT_EQ(pcsc.Connect(context, "R", pcsc::kShareExclusive, 3, &card, &protocol), pcsc::kSuccess);
    pcsc::Handle other = 0;
    EXPECT_EQ(pcsc.Connect(context, "R", pcsc::kShareShared, 3, &other, &protocol), kSharingViolation);
    pcsc::Dword state = 0;
    auto status = [&] { return pcsc.Status(card, nullptr, nullptr, &state, nullptr, nullptr, nullptr); };
    EXPECT_EQ(status(), pcsc::kSuccess);  // poll 3
    EXPECT_EQ(status(), kRemovedCard);    // poll 4: out
    EXPECT_EQ(pcsc.Polls(), 4);
    EXPECT_EQ(pcsc.ReleaseContext(context), pcsc::kSuccess);
    EXPECT_EQ(pcsc.Disconnect(card, pcsc::kUnpowerCard), kInvalidHandle);  // closed with its context
}

TEST(ScriptedScenario, TheCardCountsWrongPinsAndBlocks) {
    ScriptedPcsc pcsc = Service("reader R\ncard 0 in\npin 1234\ntries 2\n");
    pcsc::Context context = 0;
    pcsc.EstablishContext(0, &context);
    pcsc::Handle card = 0;
    pcsc::Dword protocol = 0;
    ASSERT_EQ(pcsc.Connect(context, "R", pcsc::kShareShared, 3, &card, &protocol), pcsc::kSuccess);
    auto verify = [&](const char *pin) {
        std::uint8_t command[13] = {0x00, 0x20, 0x00, 0x01, 0x08};
        std::memcpy(command + 5, pin, std::strlen(pin));
        const pcsc::IoRequest header{protocol, 8};
        std::uint8_t response[8];
        pcsc::Dword length = sizeof response;
        EXPECT_EQ(pcsc.Transmit(card, &header, command, 13, response, &length), pcsc::kSuccess);
        return Hex(response, length);
    };
    EXPECT_EQ(verify("0000"), "63C1");
    EXPECT_EQ(verify("1234"), "9000");
    EXPECT_EQ(verify("0000"), "63C1");
    EXPECT_EQ(verify("0000"), "63C0");
    EXPECT_EQ(verify("1234"), "6983");
    // A header that names another protocol is refused.
    const pcsc::IoRequest wrong{pcsc::kProtocolT0, 8};
    std::uint8_t response[8];
    pcsc::Dword length = sizeof response;
    const std::uint8_t select[] = {0x00, 0xA4, 0x01, 0x00, 0x02, 0xF3, 0x00};
    EXPECT_EQ(pcsc.Transmit(card, &wrong, select, sizeof select, response, &length), kInvalidValue);
}

}  // namespace
