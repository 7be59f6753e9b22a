// The card layer against the scripted PC/SC service, asked for its functions by name.
#include "card/card_link.h"
#include "card/card_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scripted_service.h"

namespace {

using namespace dornell;
using namespace dornell::card;
using scripted::CallRecord;

constexpr char kReaders[] = R"(
reader Korvan Reader 0
reader Korvan Reader 1
)";
constexpr char kType7Atr[] = "atr 3B 6D 00 00 80 31 80 65 B0 83 01 02 90 83 00 90 00\n";

class CardSessionTest : public ::testing::Test {
protected:
    void Use(const std::string &text) {
        std::string error;
        auto scenario = scripted::ParseScenario(text, &error);
        ASSERT_TRUE(scenario) << error;
        auto pcsc = std::make_unique<scripted::ScriptedPcsc>(std::move(*scenario));
        pcsc_ = pcsc.get();
        scripted::Install(std::move(pcsc));
    }
    void TearDown() override { scripted::Install(nullptr); }

    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const auto &record : pcsc_->Records()) calls.push_back(record.call);
        return calls;
    }
    std::vector<CallRecord> Named(const std::string &call) const {
        std::vector<CallRecord> found;
        for (const auto &record : pcsc_->Records())
            if (record.call == call) found.push_back(record);
        return found;
    }
    std::vector<std::string> Commands() const {
        std::vector<std::string> commands;
        for (const auto &record : Named("transmit")) commands.push_back(record.Field("command"));
        return commands;
    }
    bool Connected() { return CardConnect(module_, session_); }

    WinscardModule module_{reinterpret_cast<void *>(1), &scripted::LookupFunction};
    CardSession session_{};
    scripted::ScriptedPcsc *pcsc_ = nullptr;
};

TEST_F(CardSessionTest, NoReaderFailsAndReleasesTheContext) {
    Use("");
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"establish", "list", "release"}));
    EXPECT_NE(Named("list")[0].Field("rc"), "0");
}

TEST_F(CardSessionTest, AnEmptyReaderListFailsWithoutAConnect) {
    Use("list-readers empty\n");
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"establish", "list", "release"}));
    EXPECT_EQ(Named("list")[0].Field("rc"), "0");
}

TEST_F(CardSessionTest, NoCardFailsAfterTryingEveryReader) {
    Use(std::string(kReaders) + "card 1 out\n");
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"establish", "list", "connect", "connect", "release"}));
}

TEST_F(CardSessionTest, TheCardInTheSecondReaderIsProbedPoweredDownAndTakenExclusively) {
    Use(std::string(kReaders) + "card 1 in\n" + kType7Atr);
    ASSERT_TRUE(Connected());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"establish", "list", "connect", "connect", "disconnect", "connect"}));
    const auto connects = Named("connect");
    EXPECT_EQ(connects[0].Field("reader"), "Korvan Reader 0");
    EXPECT_NE(connects[0].Field("rc"), "0");
    EXPECT_EQ(connects[1].Field("reader"), "Korvan Reader 1");
    EXPECT_EQ(connects[1].Field("share"), "2");
    EXPECT_EQ(connects[1].Field("protocols"), "3");
    EXPECT_EQ(Named("disconnect")[0].Field("card"), connects[1].Field("card"));
    EXPECT_EQ(Named("disconnect")[0].Field("disposition"), "2");
    EXPECT_EQ(connects[2].Field("reader"), "Korvan Reader 1");
    EXPECT_EQ(connects[2].Field("share"), "1");
    EXPECT_EQ(connects[2].Field("rc"), "0");
    EXPECT_STREQ(session_.readers[0], "Korvan Reader 1");
    EXPECT_EQ(session_.readerIndex, 1);
    EXPECT_EQ(session_.preferredProtocols, pcsc::kProtocolT1);
    EXPECT_EQ(std::to_string(session_.card), connects[2].Field("card"));
}

TEST_F(CardSessionTest, ARefusedExclusiveConnectionFailsAndReleasesTheContext) {
    Use(std::string(kReaders) + "card 0 in\nexclusive refuse\n");
    EXPECT_FALSE(Connected());
    EXPECT_EQ(Calls().back(), "release");
}

TEST_F(CardSessionTest, AReaderNameTooLongForItsSlotIsPassedOver) {
    const std::string longName(250, 'R');
    Use("reader " + longName + "\nreader Short\ncard 1 in\n");
    ASSERT_TRUE(Connected());
    for (const auto &connect : Named("connect")) EXPECT_EQ(connect.Field("reader"), "Short");
    EXPECT_STREQ(session_.readers[0], "Short");
}

TEST_F(CardSessionTest, AMissingFunctionFailsBeforeAnyCall) {
    Use(std::string(kReaders) + "card 0 in\n");
    module_.lookup = [](void *module, const char *name) -> void * {
        return std::strcmp(name, "SCardConnectA") == 0 ? nullptr : scripted::LookupFunction(module, name);
    };
    EXPECT_FALSE(Connected());
    WinscardModule none{};
    EXPECT_FALSE(CardConnect(none, session_));
    EXPECT_FALSE(CardDisconnect(none, session_));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CardSessionTest, PresenceFollowsTheCard) {
    Use(std::string(kReaders) + "card 0 in\nat 4 remove\n");
    ASSERT_TRUE(Connected());                        // poll 1
    EXPECT_TRUE(CardIsPresent(module_, session_));   // poll 2
    EXPECT_TRUE(CardIsPresent(module_, session_));   // poll 3
    EXPECT_FALSE(CardIsPresent(module_, session_));  // poll 4: pulled
    EXPECT_TRUE(CardDisconnect(module_, session_));
    EXPECT_FALSE(CardIsPresent(module_, session_));  // the handle is gone
}

TEST_F(CardSessionTest, TheTypeComesFromTheAnswerToReset) {
    Use(std::string(kReaders) + "card 0 in\n" + kType7Atr);
    ASSERT_TRUE(Connected());
    CardType type{};
    ASSERT_TRUE(GetCardType(module_, session_, type));
    EXPECT_EQ(type, CardType::Type7);
    EXPECT_EQ(Named("attrib")[0].Field("attribute"), "00090303");
}

TEST_F(CardSessionTest, AnAnswerToResetLongerThanTwentyBytesGivesNoType) {
    Use(std::string(kReaders) + "card 0 in\natr 3B 2A 00 80 65 A2 01 02 01 31 72 D6 43 00 00 00 00 00 00 00 00\n");
    ASSERT_TRUE(Connected());
    CardType type = CardType::Type7;
    EXPECT_FALSE(GetCardType(module_, session_, type));
    EXPECT_EQ(type, CardType::Type7);
}

TEST_F(CardSessionTest, SelectStopsAtAnAcceptedFileId) {
    Use(std::string(kReaders) + "card 0 in\n");
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(SelectCardApplet(module_, session_, "F300", "D4106509900030"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"00A4010002F300"}));
    const auto transmit = Named("transmit")[0];
    EXPECT_EQ(transmit.Field("protocol"), "2");  // the active protocol
    EXPECT_EQ(transmit.Field("header"), "8");
}

TEST_F(CardSessionTest, SelectFallsBackToTheAidAndReadsTheStatusAfterItsData) {
    // The first answer is two bytes; the second, with its file control data, is longer.
    Use(std::string(kReaders) +
        "card 0 in\n"
        "apdu 00A4010002F300 = 6A82\n"
        "apdu 00A4040007D4107600000070 = 6F 08 84 06 D4 10 76 00 00 00 90 00\n");
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(SelectCardApplet(module_, session_, "F300", "D4107600000070"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"00A4010002F300", "00A4040007D4107600000070"}));
}

TEST_F(CardSessionTest, SelectFailsWhenBothAreRefused) {
    Use(std::string(kReaders) + "card 0 in\napdu 00A4010002F300 = 6A82\napdu 00A4040007D4106509900030 = 6A82\n");
    ASSERT_TRUE(Connected());
    EXPECT_FALSE(SelectCardApplet(module_, session_, "F300", "D4106509900030"));
}

TEST_F(CardSessionTest, VerifySendsThePinPaddedWithZeroBytes) {
    Use(std::string(kReaders) + "card 0 in\npin 1234\n");
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(VerifyCardPin(module_, session_, "1234"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"00200001083132333400000000"}));
}

TEST_F(CardSessionTest, VerifyRetriesUnderTheSpecificReferenceOn6A88) {
    Use(std::string(kReaders) + "card 0 in\npin 12345678\npin-reference 81\n");
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(VerifyCardPin(module_, session_, "12345678"));
    EXPECT_EQ(Commands(), (std::vector<std::string>{"00200001083132333435363738", "00200081083132333435363738"}));
    EXPECT_EQ(Named("transmit")[0].Field("response"), "6A88");
}

TEST_F(CardSessionTest, VerifyFailsOnAWrongPinUnderEitherReference) {
    Use(std::string(kReaders) + "card 0 in\npin 1234\npin-reference 81\n");
    ASSERT_TRUE(Connected());
    EXPECT_FALSE(VerifyCardPin(module_, session_, "9999"));
    EXPECT_EQ(Named("transmit").back().Field("response"), "63C2");
    EXPECT_EQ(Commands().size(), 2u);
}

TEST_F(CardSessionTest, VerifyReadsTheStatusFromTheEndOfTheAnswer) {
    struct Case {
        const char *answer;
        bool verified;
    } cases[] = {
        {"6100", true}, {"9000", true}, {"9063C1", false},  // its first byte is not its status
        {"90", false},                                      // too short to carry a status
        {"", false},
    };
    for (const auto &c : cases) {
        Use(std::string(kReaders) + "card 0 in\napdu 00200001083132333400000000 = " + c.answer + "\n");
        ASSERT_TRUE(Connected());
        EXPECT_EQ(VerifyCardPin(module_, session_, "1234"), c.verified) << c.answer;
    }
}

TEST_F(CardSessionTest, AFailedReconnectReleasesTheContextAndLeavesTheHandle) {
    Use(std::string(kReaders) + "card 0 in\nat 2 remove\n");
    ASSERT_TRUE(Connected());
    EXPECT_TRUE(CardReconnect(module_, session_));
    EXPECT_EQ(Named("reconnect")[0].Field("share"), "2");
    EXPECT_EQ(Named("reconnect")[0].Field("initialization"), "0");
    EXPECT_FALSE(CardIsPresent(module_, session_));  // poll 2: pulled
    const auto card = session_.card;
    EXPECT_FALSE(CardReconnect(module_, session_));
    EXPECT_EQ(Calls().back(), "release");
    EXPECT_EQ(session_.card, card);
}

TEST_F(CardSessionTest, TheLinkClosesOnlyAnOpenConnectionAndReopensAfresh) {
    Use(std::string(kReaders) + "card 0 in\npin 1234\n" + kType7Atr);
    CardLink link;
    link.Attach(module_);
    link.Disconnect();  // nothing open: nothing closed
    EXPECT_TRUE(Named("disconnect").empty());
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(link.Connect());  // the open one is closed first
    EXPECT_EQ(Named("release").size(), 1u);
    EXPECT_TRUE(link.IsPresent());
    // Reconnect, type, SELECT of the type-7 file id, VERIFY.
    EXPECT_TRUE(link.VerifyPin("1234"));
    std::vector<std::string> sequence;
    for (const auto &call : Calls())
        if (call == "reconnect" || call == "attrib" || call == "transmit") sequence.push_back(call);
    EXPECT_EQ(sequence, (std::vector<std::string>{"reconnect", "attrib", "transmit", "transmit"}));
    link.Disconnect();
    link.Disconnect();
    EXPECT_EQ(Named("release").size(), 2u);
    // A closed connection's handle is not used again.
    const auto calls = Calls().size();
    EXPECT_FALSE(link.IsPresent());
    EXPECT_FALSE(link.VerifyPin("1234"));
    EXPECT_EQ(Calls().size(), calls);
}

TEST_F(CardSessionTest, TheLinkSelectsTheApplicationTheTypeNeedsBeforeVerify) {
    struct Case {
        const char *atr;
        std::vector<std::string> commands;
    } cases[] = {
        {"3B 2A 00 80 65 A2 01 02 01 31 72 D6 43 11", {"00200001083132333400000000"}},
        {"3B 6D 00 00 80 31 80 65 B0 83 01 02 90", {"00A4010002F300", "00200001083132333400000000"}},
        {"3B 10 96", {"00A4010002F300", "00200001083132333400000000"}},
        // Unreadable (longer than 20 bytes): no type, no SELECT, VERIFY all the same.
        {"3B 6D 00 00 80 31 80 65 B0 83 01 02 90 00 00 00 00 00 00 00 00 00", {"00200001083132333400000000"}},
    };
    for (const auto &c : cases) {
        Use(std::string(kReaders) + "card 0 in\npin 1234\natr " + c.atr + "\n");
        CardLink link;
        link.Attach(module_);
        ASSERT_TRUE(link.Connect());
        EXPECT_TRUE(link.VerifyPin("1234")) << c.atr;
        EXPECT_EQ(Commands(), c.commands) << c.atr;
    }
}

}  // namespace
