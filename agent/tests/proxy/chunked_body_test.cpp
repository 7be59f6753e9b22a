/*
 * Checks two readers of chunked transfer coding by feeding whole bodies in pieces of many sizes.
 * ChunkedBodyTracker only finds where a body ends: Feed returns NeedMore, Done or Bad and reports
 * through used how many bytes of the piece belong to the body. ChunkedPassOn also says which bytes
 * may be forwarded, and the tests hold that a size or trailer line goes on only once it is
 * accepted, while chunk data goes on as it arrives. An answer head follows each complete body, so
 * a reader that takes too much is caught.
 */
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
    // Feeding stops at the first status other than NeedMore, so nothing after a Done piece is
    // offered; taken sums only used, which is why the trailing head is not counted.
    for (std::size_t at = 0; at < body.size() && status == Status::NeedMore; at += piece) {
        std::size_t used = 0;
        // substr shortens the last piece when fewer bytes remain: a 10-byte body in pieces of 4 is
        // fed as 4, 4 and 2.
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

// One chunk of size 'd' bytes; the size line is the lowercase hex of size unless sizeLine replaces
// it verbatim, so Chunk(4095) starts "fff\r\n", while a case can test extensions or padded digits
// with the data length still size.
std::string Chunk(std::size_t size, const std::string &sizeLine = "") {
    char hex[32];
    std::snprintf(hex, sizeof hex, "%zx", size);
    return (sizeLine.empty() ? std::string(hex) : sizeLine) + "\r\n" + std::string(size, 'd') + "\r\n";
}

class ChunkedFraming : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkedFraming, FindsTheEndInEveryPieceSize) {
    const ChunkCase &c = GetParam();
    const std::string trailing = "HTTP/1.1 200 OK\r\n";  // the next answer must not be taken
    // Sizes 1 and 2 split every CRLF and size line, 4095 to 4097 fall either side of a 4,096-byte
    // mark, and 1 MB takes each body in one piece.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4095}, std::size_t{4096},
                              std::size_t{4097}, std::size_t{1} << 20}) {
        auto [taken, status] = FeedInPieces(c.body + trailing, piece);
        EXPECT_EQ(status, c.status) << c.name << " piece " << piece;
        // Only a Done body has a fixed byte count; for NeedMore and Bad how much was taken is left
        // open.
        if (c.status == Status::Done) { EXPECT_EQ(taken, c.body.size()) << c.name << " piece " << piece; }
    }
}

// 7fffffffffffffff, two to the 63 less one, is the largest size taken and only waits for its data,
// while anything larger is refused. In "underscore", 0x50 is 80, so the 80 data bytes would fit if
// the underscore were skipped; the refusal comes from the underscore itself. The 5,000 semicolons
// form a size line that never ends and must be refused rather than held.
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

// On Bad, passed stops before the first byte of the refused line; on NeedMore it is everything
// forwarded so far, a held partial line left out.
struct PassCase {
    const char *name;
    std::string body;
    Status status;
    std::string passed;  // what goes on: the body, or the part before the line refused
};

void PrintTo(const PassCase &c, std::ostream *out) {
    *out << CaseName(c.name);
}

// Everything passed on when body comes in pieces of the given size, and the status.
std::pair<std::string, Status> PassInPieces(std::string_view body, std::size_t piece) {
    ChunkedPassOn chunks;
    std::string passed;
    Status status = Status::NeedMore;
    // Each step's pass is appended whatever its status, because a step that ends in Bad may still
    // forward the accepted bytes before the refused line.
    for (std::size_t at = 0; at < body.size() && status == Status::NeedMore; at += piece) {
        ChunkedPassOn::Step step = chunks.Feed(body.substr(at, piece));
        passed.append(step.pass);
        status = step.status;
    }
    return {passed, status};
}

class ChunkedPassing : public testing::TestWithParam<PassCase> {};

TEST_P(ChunkedPassing, NoByteOfALineGoesOnBeforeTheLineIsJudged) {
    const PassCase &c = GetParam();
    // After a whole body, the next answer is not the body's.
    const std::string trailing = c.status == Status::Done ? "HTTP/1.1 200 OK\r\n" : "";
    // Pieces of 5 and 9 cut size lines and CRLFs at changing points.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{5}, std::size_t{9}, std::size_t{4096}}) {
        auto [passed, status] = PassInPieces(c.body + trailing, piece);
        EXPECT_EQ(status, c.status) << c.name << " piece " << piece;
        EXPECT_EQ(passed, c.passed) << c.name << " piece " << piece;
    }
}

// Data goes on as it comes, so "missing data end" passes "abc" before the X that breaks it, while
// "size line not ended" holds back the unfinished 7ffffff.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkedPassing,
    testing::Values(
        PassCase{"whole body with a trailer", "5\r\nhello\r\n0\r\nX: 1\r\n\r\n", Status::Done,
                 "5\r\nhello\r\n0\r\nX: 1\r\n\r\n"},
        PassCase{"size of two to the 63", "8000000000000000\r\nhello\r\n0\r\n\r\n", Status::Bad, ""},
        PassCase{"size of two to the 63 after a chunk", "5\r\nhello\r\n8000000000000000\r\nhello\r\n", Status::Bad,
                 "5\r\nhello\r\n"},
        PassCase{"size of two to the 64 after a chunk", "5\r\nhello\r\n10000000000000000\r\n", Status::Bad,
                 "5\r\nhello\r\n"},
        PassCase{"largest size in sixteen digits after a chunk", "5\r\nhello\r\nffffffffffffffff\r\n", Status::Bad,
                 "5\r\nhello\r\n"},
        PassCase{"size line too long after a chunk", Chunk(3) + "3;" + std::string(2000, 'x'), Status::Bad, Chunk(3)},
        PassCase{"words after the size", Chunk(3) + "5 junk\r\nhello\r\n", Status::Bad, Chunk(3)},
        PassCase{"bare line feed after the size", Chunk(3) + "5\nhello\r\n", Status::Bad, Chunk(3)},
        PassCase{"missing data end", "3\r\nabcX\r\n", Status::Bad, "3\r\nabc"},
        PassCase{"bare line feed in the trailer", "0\r\nX: 1\nY: 2\r\n\r\n", Status::Bad, "0\r\n"},
        PassCase{"largest size, its data coming", "7fffffffffffffff\r\nab", Status::NeedMore, "7fffffffffffffff\r\nab"},
        PassCase{"size line not ended", "5\r\nhello\r\n7ffffff", Status::NeedMore, "5\r\nhello\r\n"}));

// used counts held bytes too: the second piece gives 5 though only "lo\r\n" goes on, the "1" held.
// The final piece completes "10;x=1", hex 10 being 16 data bytes, so used is 3 + 16 + 2 + 5 = 26,
// without "next".
TEST(ChunkedPassing, ALineInTwoPiecesGoesOnWhenItEnds) {
    ChunkedPassOn chunks;
    ChunkedPassOn::Step step = chunks.Feed("5\r\nhel");
    EXPECT_EQ(step.pass, "5\r\nhel");
    step = chunks.Feed("lo\r\n1");
    EXPECT_EQ(step.pass, "lo\r\n");
    EXPECT_EQ(step.used, 5u);
    step = chunks.Feed("0;x=");
    EXPECT_EQ(step.pass, "");
    step = chunks.Feed("1\r\n0123456789abcdef\r\n0\r\n\r\nnext");
    EXPECT_EQ(step.status, Status::Done);
    EXPECT_EQ(step.pass, "10;x=1\r\n0123456789abcdef\r\n0\r\n\r\n");
    EXPECT_EQ(step.used, 26u);  // "next" is not the body's
}

// The two halves make 8000000000000000, two to the 63, so the half held after the first piece is
// never forwarded.
TEST(ChunkedPassing, ARefusedLineInTwoPiecesNeverGoesOn) {
    ChunkedPassOn chunks;
    EXPECT_EQ(chunks.Feed("5\r\nhello\r\n80000000").pass, "5\r\nhello\r\n");
    ChunkedPassOn::Step step = chunks.Feed("00000000\r\n");
    EXPECT_EQ(step.status, Status::Bad);
    EXPECT_EQ(step.pass, "");
}

// The first 13 bytes are "5\r\nhello\r\n" (10) and the last chunk's "0\r\n" (3); Done comes only
// with the empty line ending the trailer.
TEST(ChunkedFraming, WaitsForTheTrailersEmptyLine) {
    ChunkedBodyTracker tracker;
    std::size_t used = 0;
    EXPECT_EQ(tracker.Feed("5\r\nhello\r\n0\r\n", &used), Status::NeedMore);
    EXPECT_EQ(used, 13u);
    EXPECT_EQ(tracker.Feed("\r\n", &used), Status::Done);
    EXPECT_EQ(used, 2u);
}

}  // namespace
