#include "notice/notice_exchange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace dornell::notice;

// A listener's side as a script: the bytes it sends, then a close or a receive error.
class ScriptedStream final : public LineStream {
public:
    explicit ScriptedStream(std::string reply, bool failAtEnd = false, int sendChunk = 1 << 20)
        : reply_(std::move(reply)), failAtEnd_(failAtEnd), sendChunk_(sendChunk) {}

    int Send(const char *data, int length) override {
        const int n = std::min(length, sendChunk_);
        sent += std::string(data, static_cast<std::size_t>(n));
        return n;
    }
    int Receive(char &byte) override {
        if (at_ == reply_.size()) return failAtEnd_ ? -1 : 0;
        byte = reply_[at_++];
        ++received;
        return 1;
    }

    std::string sent;
    std::size_t received = 0;

private:
    std::string reply_;
    std::size_t at_ = 0;
    bool failAtEnd_;
    int sendChunk_;
};

TEST(NoticeExchange, TheListenersReplyDecides) {
    struct Case {
        const char *name;
        std::string reply;
        int result;
        std::string sent;
    } cases[] = {
        {"OK with CR LF", "OK\r\n", 0, "PROCESSDEL\nOK\n"},
        {"OK and more", "OKAY then\n", 0, "PROCESSDEL\nOK\n"},
        {"refusal and a second line", "NO\nx\n", -1, "PROCESSDEL\nOK\n"},
        {"refusal closed before a second line", "NO\n", -1, "PROCESSDEL\nOK\n"},
        {"one character", "K\n", -1, "PROCESSDEL\n"},
        {"closed at once", "", -1, "PROCESSDEL\n"},
        {"a CR alone is dropped", "O\r\n", -1, "PROCESSDEL\n"},
    };
    for (const auto &c : cases) {
        ScriptedStream stream(c.reply);
        EXPECT_EQ(ExchangeProcessDel(stream), c.result) << c.name;
        EXPECT_EQ(stream.sent, c.sent) << c.name;
    }
}

TEST(NoticeExchange, AReceiveErrorFailsTheNotice) {
    ScriptedStream stream("O", /*failAtEnd=*/true);
    EXPECT_EQ(ExchangeProcessDel(stream), -1);
    EXPECT_EQ(stream.sent, "PROCESSDEL\n");
}

TEST(NoticeExchange, ALongLineWithoutALineFeedFillsTheBufferAndNoMore) {
    // 2,000 characters: 1,023 make the first line, the rest the second read.
    ScriptedStream refused(std::string(2000, 'x'));
    EXPECT_EQ(ExchangeProcessDel(refused), -1);
    EXPECT_EQ(refused.sent, "PROCESSDEL\nOK\n");
    EXPECT_EQ(refused.received, 2000u);

    ScriptedStream acknowledged("OK" + std::string(1998, 'x'));
    EXPECT_EQ(ExchangeProcessDel(acknowledged), 0);
    EXPECT_EQ(acknowledged.received, 1023u);  // the rest is never read
}

TEST(RecvLine, KeepsAtMostSizeLessOneCharacters) {
    struct Case {
        std::string input;
        int size;
        int kept;
        std::string line;
    } cases[] = {
        {"abc\ndef", 16, 3, "abc"}, {"abc\r\n", 16, 3, "abc"}, {"\r\n", 16, 0, ""}, {"ab\r\r\n", 16, 3, "ab\r"},
        {"abcdef", 4, 3, "abc"},    {"ab\rX", 4, 2, "ab"},     {"", 16, 0, ""},     {"x\n", 1, 0, ""},
    };
    for (const auto &c : cases) {
        ScriptedStream stream(c.input);
        std::vector<char> buffer(static_cast<std::size_t>(c.size), '#');
        EXPECT_EQ(RecvLine(stream, buffer.data(), c.size), c.kept) << c.input;
        EXPECT_EQ(std::string(buffer.data()), c.line) << c.input;
    }
}

TEST(SendAll, GoesOnUntilEveryByteWent) {
    ScriptedStream stream("", false, /*sendChunk=*/3);
    EXPECT_EQ(SendAll(stream, "PROCESSDEL\n"), 11);
    EXPECT_EQ(stream.sent, "PROCESSDEL\n");
}

TEST(ConnectWithRetries, TriesOnceAndThen120MoreTheFirstAtOnce) {
    int attempts = 0;
    std::vector<std::chrono::milliseconds> pauses;
    const bool connected = ConnectWithRetries(
        RetryPlan{},
        [&] {
            ++attempts;
            return Attempt::Refused;
        },
        [&](std::chrono::milliseconds wait) {
            pauses.push_back(wait);
            return true;
        });
    EXPECT_FALSE(connected);
    EXPECT_EQ(attempts, 121);
    EXPECT_EQ(pauses.size(), 119u);
    EXPECT_EQ(pauses.front(), std::chrono::milliseconds(500));
}

TEST(ConnectWithRetries, StopsAtTheFirstConnectionAMissingSocketOrACutPause) {
    struct Case {
        const char *name;
        std::vector<Attempt> attempts;
        bool pauseGoesOn;
        bool connected;
        std::size_t tried;
    } cases[] = {
        {"connects at once", {Attempt::Connected}, true, true, 1},
        {"connects at the third", {Attempt::Refused, Attempt::Refused, Attempt::Connected}, true, true, 3},
        {"no socket for a retry", {Attempt::Refused, Attempt::NoSocket, Attempt::Connected}, true, false, 2},
        {"no first socket", {Attempt::NoSocket}, true, false, 1},
        {"stopped while pausing", {Attempt::Refused, Attempt::Refused, Attempt::Connected}, false, false, 2},
    };
    for (const auto &c : cases) {
        std::size_t tried = 0;
        const bool connected = ConnectWithRetries(
            RetryPlan{}, [&] { return tried < c.attempts.size() ? c.attempts[tried++] : Attempt::Refused; },
            [&](std::chrono::milliseconds) { return c.pauseGoesOn; });
        EXPECT_EQ(connected, c.connected) << c.name;
        EXPECT_EQ(tried, c.tried) << c.name;
    }
}

}  // namespace
