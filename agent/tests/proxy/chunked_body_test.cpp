#include "chunked_body.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include <string>

namespace {

using Status = ChunkedBodyTracker::Status;

// Feeds body in pieces of the given size; how many bytes were taken and the status.
std::pair<std::size_t, Status> FeedInPieces(std::string_view body, std::size_t piece) {
    ChunkedBodyTracker tracker;
    std::size_t taken = 0;
    Status status = Status::NeedMore;
    for (std::size_t at = 0; at < body.size() && status == Status::NeedMore; at += piece) {
        std::size_t used = 0;
        status = tracker.Feed(body.substr(at, piece), &used);
        taken += used;
    }
    return {taken, status};
}

struct ChunkCase {
    const char *name;
    std::string body;  // one whole body
    Status status;
};

// Names the case in test listings.
void PrintTo(const ChunkCase &c, std::ostream *out) {
    *out << CaseName(c.name);
}

std::string Chunk(std::size_t size, const std::string &sizeLine = "") {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%zx", size);
    return (sizeLine.empty() ? std::string(hex) : sizeLine) + "\r\n" + std::string(size, 'd') + "\r\n";
}

class ChunkedFraming : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedFraming, FindsTheEndInEveryPieceSize) {
    const ChunkCase &c = GetParam();
    const std::string trailing = "HTTP/1.1 200 OK\r\n";  // the next answer must not be taken
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4095}, std::size_t{4096},
                              std::size_t{4097}, std::size_t{1} << 20}) {
        auto [taken, status] = FeedInPieces(c.body + trailing, piece);
        EXPECT_EQ(status, c.status) << c.name << " piece " << piece;
        if (c.status == Status::Done) { EXPECT_EQ(taken, c.body.size()) << c.name << " piece " << piece; }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedFraming,
    testing::Values(ChunkCase{"hello", "5\r\nhello\r\n0\r\n\r\n", Status::Done},
                    ChunkCase{"boundaries", Chunk(4095) + Chunk(4096) + Chunk(4097) + "0\r\n\r\n", Status::Done},
                    ChunkCase{"upper hex and extension", Chunk(0xABC, "ABC;name=value") + "0;x=1\r\n\r\n",
                              Status::Done},
                    ChunkCase{"forty-character size line",
                              Chunk(16, "0000000000000000000000000000000000000010") + "0\r\n\r\n", Status::Done},
                    ChunkCase{"trailer", Chunk(3) + "0\r\nExpires: never\r\nX-Sum: 1\r\n\r\n", Status::Done},
                    ChunkCase{"blanks before an extension", Chunk(5, "5 \t;x") + "0\r\n\r\n", Status::Done},
                    ChunkCase{"largest size", "7fffffffffffffff\r\n", Status::NeedMore},
                    ChunkCase{"bare line feeds", "3\nabc\r\n0\n\n", Status::Bad},
                    ChunkCase{"bare line feed after the last chunk", "0\r\n\n", Status::Bad},
                    ChunkCase{"bare line feed in the trailer", "0\r\nX: 1\n\r\n", Status::Bad},
                    ChunkCase{"hex prefix", "0x5\r\nhello\r\n0\r\n\r\n", Status::Bad},
                    ChunkCase{"underscore", "5_0\r\n" + std::string(80, 'd') + "\r\n0\r\n\r\n", Status::Bad},
                    ChunkCase{"words after the size", "5 junk\r\nhello\r\n0\r\n\r\n", Status::Bad},
                    ChunkCase{"sign", "+5\r\nhello\r\n0\r\n\r\n", Status::Bad},
                    ChunkCase{"size of two to the 63", "8000000000000000\r\n", Status::Bad},
                    ChunkCase{"size of two to the 64", "10000000000000000\r\n", Status::Bad},
                    ChunkCase{"no size", "\r\nabc\r\n", Status::Bad},
                    ChunkCase{"missing data end", "3\r\nabcX\r\n0\r\n\r\n", Status::Bad},
                    ChunkCase{"endless size line", std::string(5000, ';'), Status::Bad}));

TEST(ChunkedFraming, WaitsForTheTrailersEmptyLine) {
    ChunkedBodyTracker tracker;
    std::size_t used = 0;
    EXPECT_EQ(tracker.Feed("5\r\nhello\r\n0\r\n", &used), Status::NeedMore);
    EXPECT_EQ(used, 13u);
    EXPECT_EQ(tracker.Feed("\r\n", &used), Status::Done);
    EXPECT_EQ(used, 2u);
}

}  // namespace
