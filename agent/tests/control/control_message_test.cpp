#include "control_message.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ControlText, PlainMessageCarriesItsNumbers) {
    const auto message = ParseControlText("SENDMESSAGE MSG=1035 PARAM=1200 COPYDATA=NONE LPARAM=3400");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, 1035u);
    EXPECT_EQ(message->wParam, 1200);
    EXPECT_EQ(message->lParam, 3400);
    EXPECT_FALSE(message->hasCopyData);
    EXPECT_TRUE(IsRelayableControlMessage(*message));
}

TEST(ControlText, ExceptionListCopyDataStopsBeforeLparam) {
    const auto message = ParseControlText("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$4096$*.local;<local> LPARAM=0");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, 74u);
    ASSERT_TRUE(message->hasCopyData);
    EXPECT_EQ(message->copyKind, 100u);
    EXPECT_EQ(message->copySize, 4096u);
    EXPECT_STREQ(message->block.data(), "*.local;<local>");
    // The declared 4096 bytes are cut to the block that holds them.
    EXPECT_EQ(RelayedCopySize(*message), kControlBlockSize);
    EXPECT_TRUE(IsRelayableControlMessage(*message));
}

TEST(ControlText, HostRegistrationCarriesTheHostOnlyAndKeepsThePortFieldEmpty) {
    const std::string longHost(200, 'h');
    const auto message = ParseControlText("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=99$256$" + longHost + " LPARAM=0");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->copyKind, 99u);
    EXPECT_EQ(std::strlen(message->block.data()), 127u);
    EXPECT_EQ(message->block[128], '\0');
    EXPECT_EQ(RelayedCopySize(*message), 256u);
}

TEST(ControlText, DataTextEndsAtTheNextDollar) {
    const auto message = ParseControlText("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=99$256$a.example$8443 LPARAM=0");
    ASSERT_TRUE(message);
    EXPECT_STREQ(message->block.data(), "a.example");
}

TEST(ControlText, LongDataIsCutToTheBlock) {
    const auto message =
        ParseControlText("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$2000$" + std::string(1500, 'x') + " LPARAM=0");
    ASSERT_TRUE(message);
    EXPECT_EQ(std::strlen(message->block.data()), kControlBlockSize - 1);
}

TEST(ControlText, RejectedTexts) {
    const char *rejected[] = {
        "SENDMESSAGE MSG=1035 PARAM=1 COPYDATA=NONE",           // no LPARAM
        "SENDMESSAGE MSG=1035 PARAM=1 COPYDATA=NONE LPARAM 5",  // LPARAM without "="
        "SENDMESSAGE PARAM=1 COPYDATA=NONE LPARAM=5",           // no MSG
        "SENDMESSAGE MSG=1035 COPYDATA=NONE LPARAM=5",          // no PARAM
        "SENDMESSAGE MSG=1035 PARAM=1 LPARAM=5",                // no COPYDATA
        "",
    };
    for (const char *text : rejected) EXPECT_FALSE(ParseControlText(text)) << text;
}

TEST(ControlText, MissingCopyDataPieceMeansNoCopyData) {
    const auto message = ParseControlText("SENDMESSAGE MSG=74 PARAM=0 COPYDATA=100$12 LPARAM=0");
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->hasCopyData);
    EXPECT_FALSE(IsRelayableControlMessage(*message));
}

TEST(ControlText, OnlyTheSendersMessagesAndKindsAreRelayed) {
    struct Case {
        const char *text;
        bool relayed;
    } cases[] = {
        {"SENDMESSAGE MSG=2 PARAM=0 COPYDATA=NONE LPARAM=0", true},
        {"SENDMESSAGE MSG=1036 PARAM=5 COPYDATA=NONE LPARAM=6", true},
        {"SENDMESSAGE MSG=1047 PARAM=0 COPYDATA=NONE LPARAM=0", true},
        {"SENDMESSAGE MSG=1074 PARAM=7 COPYDATA=NONE LPARAM=0", true},
        {"SENDMESSAGE MSG=12 PARAM=0 COPYDATA=NONE LPARAM=4096", false},  // WM_SETTEXT: a pointer
        {"SENDMESSAGE MSG=16 PARAM=0 COPYDATA=NONE LPARAM=0", false},
        {"SENDMESSAGE MSG=1048 PARAM=0 COPYDATA=NONE LPARAM=0", false},
        {"SENDMESSAGE MSG=74 PARAM=0 COPYDATA=NONE LPARAM=0", false},
        {"SENDMESSAGE MSG=74 PARAM=0 COPYDATA=7$10$abc LPARAM=0", false},
    };
    for (const Case &c : cases) {
        const auto message = ParseControlText(c.text);
        ASSERT_TRUE(message) << c.text;
        EXPECT_EQ(IsRelayableControlMessage(*message), c.relayed) << c.text;
    }
}

TEST(ControlText, TrailingBlanksAndOverflowingNumbers) {
    const auto message = ParseControlText("SENDMESSAGE MSG=1035   PARAM=99999999999 COPYDATA=NONE   LPARAM=-3");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->message, 1035u);
    EXPECT_EQ(message->wParam, 0);
    EXPECT_EQ(message->lParam, -3);
    EXPECT_FALSE(message->hasCopyData);
}

}  // namespace
