// The deadline of a client's request header, over a client that sends its bytes in pieces
// with a clock of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "request_relay.h"

namespace {

using Clock = HeaderDeadline::Clock;
using std::chrono::seconds;

Clock::time_point g_now;
Clock::time_point FakeNow() {
    return g_now;
}

// Gives piece bytes of its text per read, each after the client's pause on the test's clock;
// counts the reads.
class SlowClient : public ServerLink {
public:
    SlowClient(std::string text, std::size_t piece, seconds pause)
        : text_(std::move(text)), piece_(piece), pause_(pause) {}
    int Read(std::span<char> out, int) override {
        ++reads;
        if (sent_ == text_.size()) return 0;
        g_now += pause_;
        std::size_t n = std::min({piece_, out.size(), text_.size() - sent_});
        text_.copy(out.data(), n, sent_);
        sent_ += n;
        return static_cast<int>(n);
    }
    bool Write(std::span<const char>) override { return true; }
    void Close() override {}
    SocketHandle Socket() const override { return kNoSocket; }
    int reads = 0;

private:
    std::string text_;
    std::size_t piece_, sent_ = 0;
    seconds pause_;
};

// Gives its pieces one per read, each after its pause (seconds) on the test's clock.
class ScriptedClient : public ServerLink {
public:
    explicit ScriptedClient(std::vector<std::pair<int, std::string>> pieces) : pieces_(std::move(pieces)) {}
    int Read(std::span<char> out, int) override {
        if (next_ == pieces_.size()) return 0;
        const auto &[pause, text] = pieces_[next_++];
        g_now += seconds(pause);
        text.copy(out.data(), std::min(out.size(), text.size()));
        return static_cast<int>(std::min(out.size(), text.size()));
    }
    bool Write(std::span<const char>) override { return true; }
    void Close() override {}
    SocketHandle Socket() const override { return kNoSocket; }

private:
    std::vector<std::pair<int, std::string>> pieces_;
    std::size_t next_ = 0;
};

constexpr std::string_view kRequest = "GET http://host/ HTTP/1.1\r\nHost: host\r\n\r\n";  // 41 bytes

struct DeadlineCase {
    const char *name;
    std::size_t piece;
    int pause;   // seconds before each piece
    int limit;   // seconds
    int result;  // Read_Http_Header's
};

void PrintTo(const DeadlineCase &c, std::ostream *out) {
    *out << c.name;
}

class HeaderDeadlines : public testing::TestWithParam<DeadlineCase> {};

TEST_P(HeaderDeadlines, CutOffAClientThatDoesNotSendItsHeaderInTime) {
    const DeadlineCase &c = GetParam();
    g_now = Clock::time_point{} + std::chrono::hours(1);
    SlowClient client{std::string(kRequest), c.piece, seconds(c.pause)};
    SocketReader reader;
    reader.Reset(&client);
    HeaderDeadline deadline{seconds(c.limit), {}, false, FakeNow};
    std::string header;
    EXPECT_EQ(Read_Http_Header(&header, &reader, 1, 5, &deadline), c.result);
    if (c.result == kHeaderTimedOut) {
        // Cut off at the first read past the deadline, with what had arrived kept.
        EXPECT_FALSE(header.empty());
        EXPECT_LT(header.size(), kRequest.size());
        EXPECT_GE(g_now - deadline.start, seconds(c.limit));
        EXPECT_LT(g_now - deadline.start, seconds(c.limit + c.pause));
    } else {
        EXPECT_EQ(header, kRequest);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderDeadlines,
                         testing::Values(
                             // 41 one-byte reads, 3 s apart: the first byte starts the count, so 120 s pass.
                             DeadlineCase{"OneByteEveryFewSeconds", 1, 3, 30, kHeaderTimedOut},
                             DeadlineCase{"WholeHeaderAtOnce", 64, 3, 30, static_cast<int>(kRequest.size())},
                             // The first piece's wait is the read's own: the count starts with the first byte.
                             DeadlineCase{"LongWaitBeforeTheFirstPiece", 64, 29, 5, static_cast<int>(kRequest.size())},
                             DeadlineCase{"PiecesWithinTheLimit", 10, 7, 30, static_cast<int>(kRequest.size())},
                             DeadlineCase{"LastPieceAtTheLimit", 10, 10, 30, kHeaderTimedOut}),
                         [](const testing::TestParamInfo<DeadlineCase> &info) { return std::string(info.param.name); });

// Without a deadline (a server's answer header) nothing is cut off.
TEST(HeaderDeadline, NoneLetsASlowHeaderArriveWhole) {
    g_now = Clock::time_point{};
    SlowClient client{std::string(kRequest), 1, seconds(60)};
    SocketReader reader;
    reader.Reset(&client);
    std::string header;
    EXPECT_EQ(Read_Http_Header(&header, &reader, 1, 5), static_cast<int>(kRequest.size()));
}

// Bytes already held (a request sent right behind the last) need no read and no clock.
TEST(HeaderDeadline, HeldRequestIsTakenWithoutARead) {
    g_now = Clock::time_point{};
    SlowClient client{std::string(kRequest) + std::string(kRequest), 128, seconds(1)};
    SocketReader reader;
    reader.Reset(&client);
    HeaderDeadline first{seconds(30), {}, false, FakeNow};
    std::string header;
    ASSERT_EQ(Read_Http_Header(&header, &reader, 1, 5, &first), static_cast<int>(kRequest.size()));
    g_now += seconds(100);  // long past: only a read looks at the deadline
    HeaderDeadline next{seconds(30), {}, false, FakeNow};
    EXPECT_EQ(Read_Http_Header(&header, &reader, 1, 5, &next), static_cast<int>(kRequest.size()));
    EXPECT_EQ(client.reads, 1);
}

// On a kept connection the next request's count starts with its first byte too: one that
// starts just before the idle wait (30 s in web-service mode) ends and comes in two pieces
// is read whole, however long after the previous answer.
TEST(HeaderDeadline, KeptConnectionCountsFromTheNextRequestsFirstByte) {
    g_now = Clock::time_point{};
    ScriptedClient client{{{0, std::string(kRequest)},
                           {29, std::string(kRequest.substr(0, 20))},
                           {20, std::string(kRequest.substr(20))}}};
    SocketReader reader;
    reader.Reset(&client);
    std::string header;
    HeaderDeadline first{seconds(30), {}, false, FakeNow};
    ASSERT_EQ(Read_Http_Header(&header, &reader, 1, 30, &first), static_cast<int>(kRequest.size()));
    HeaderDeadline next{seconds(30), {}, false, FakeNow};
    EXPECT_EQ(Read_Http_Header(&header, &reader, 1, 30, &next), static_cast<int>(kRequest.size()));
    EXPECT_EQ(header, kRequest);
    EXPECT_EQ(next.start - first.start, seconds(29));
}

}  // namespace
