// The pace of a client's request body, over clients that send it in pieces with pauses on
// the test's own clock, and a server that may take its time with every piece.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "body_pace.h"

namespace {

using Clock = BodyPace::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

Clock::time_point g_now;
Clock::time_point FakeNow() {
    return g_now;
}

// piece bytes per read, each after the client's pause on the test's clock, size in all.
class PacedClient : public ServerLink {
public:
    PacedClient(int64_t size, std::size_t piece, milliseconds pause) : left_(size), piece_(piece), pause_(pause) {}
    int Read(std::span<char> out, int) override {
        if (left_ == 0) return 0;
        g_now += pause_;
        const auto n = static_cast<int>(
            std::min<int64_t>({static_cast<int64_t>(piece_), left_, static_cast<int64_t>(out.size())}));
        std::fill_n(out.data(), n, 'b');
        left_ -= n;
        return n;
    }
    bool Write(std::span<const char>) override { return true; }
    void Close() override {}
    SocketHandle Socket() const override { return kNoSocket; }

private:
    int64_t left_;
    std::size_t piece_;
    milliseconds pause_;
};

struct PaceCase {
    const char *name;
    int64_t size;
    std::size_t piece;
    int pauseMs;   // before each piece
    int serverMs;  // the server's time with each piece, outside the client's reads
    int graceSeconds;
    int64_t cutAfter;  // bytes read when the pace cut the body off; -1: read whole
};

void PrintTo(const PaceCase &c, std::ostream *out) {
    *out << c.name;
}

class BodyPaces : public testing::TestWithParam<PaceCase> {};

TEST_P(BodyPaces, CutOffAClientBelowTheFloorOnly) {
    const PaceCase &c = GetParam();
    g_now = Clock::time_point{} + std::chrono::hours(1);
    PacedClient client{c.size, c.piece, milliseconds(c.pauseMs)};
    SocketReader reader;
    reader.Reset(&client);
    BodyPace pace{seconds(c.graceSeconds), FakeNow};
    char piece[SocketReader::kBufferSize];
    int64_t read = 0;
    int n = 0;
    while (read < c.size && (n = ReadPaced(&reader, piece, 5, &pace)) > 0) {
        read += n;
        g_now += milliseconds(c.serverMs);
    }
    if (c.cutAfter < 0) {
        EXPECT_EQ(read, c.size);
    } else {
        EXPECT_EQ(n, kClientTooSlow);
        EXPECT_EQ(read, c.cutAfter);
        // Cut at the first read past its time, counting the client's waits only.
        EXPECT_GE(pace.waited, seconds(c.graceSeconds));
        EXPECT_LT(pace.waited,
                  seconds(c.graceSeconds) + milliseconds(c.pauseMs) + milliseconds(read * 1000 / BodyPace::kMinRate));
    }
    EXPECT_EQ(pace.received, read);
}

INSTANTIATE_TEST_SUITE_P(Cases, BodyPaces,
                         testing::Values(
                             // One byte every 5 s: the 30 s grace, then cut at the 7th read (35 s waited).
                             PaceCase{"OneByteEveryFiveSeconds", 1000000, 1, 5000, 0, 30, 7},
                             PaceCase{"SeveralMegabytesAtFullSpeed", 5 << 20, 4096, 0, 0, 30, -1},
                             // 4 KB after each 4 s pause earns 8.2 s: above the floor, however long the body.
                             PaceCase{"PausesBetweenPiecesAboveTheFloor", 100 * 4096, 4096, 4000, 0, 5, -1},
                             // 400 bytes a second earn 0.8 s a second: the 10 s grace is spent after 50 s.
                             PaceCase{"JustBelowTheFloor", 1000000, 400, 1000, 0, 10, 50 * 400},
                             // The server takes a minute with each piece; the client's own waits are short.
                             PaceCase{"SlowServerCountsNothing", 1 << 20, 4096, 100, 60000, 5, -1}),
                         [](const testing::TestParamInfo<PaceCase> &info) { return std::string(info.param.name); });

// Bytes the reader already holds are taken even when the pace is spent: they cost no wait.
TEST(BodyPace, HeldBytesNeedNoTime) {
    g_now = Clock::time_point{};
    PacedClient client{100, 100, milliseconds(0)};
    SocketReader reader;
    reader.Reset(&client);
    ASSERT_EQ(FillReader(&reader, 5), 100);
    BodyPace pace{seconds(1), FakeNow};
    pace.waited = seconds(10);
    char piece[40];
    EXPECT_EQ(ReadPaced(&reader, piece, 5, &pace), 40);
    EXPECT_EQ(FillPaced(&reader, 5, &pace), 60);
    reader.Skip(60);
    EXPECT_EQ(ReadPaced(&reader, piece, 5, &pace), kClientTooSlow);
}

// A body of petabytes at full speed never overflows what it has earned.
TEST(BodyPace, HugeBodiesEarnWithoutOverflow) {
    BodyPace pace{seconds(30), FakeNow};
    pace.received = int64_t{1} << 52;
    pace.waited = std::chrono::hours(24 * 365);
    EXPECT_FALSE(pace.Spent());
}

}  // namespace
