// Framing of a chunked body, an answer's or a request's. The tracker reads the chunk-size
// and trailer lines strictly, as RFC 9112 writes them, and finds where the body ends:
// after the last chunk's trailer and its empty line, so a kept-alive peer never leaves the
// relay waiting. The relay passes the body on through ChunkedPassOn: chunk data as it
// comes, a size or trailer line held until it has ended and only then sent, so that a line
// refused (too long, a size too large, one a lenient reader could take for another size)
// reaches the peer with none of its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class ChunkedBodyTracker {
public:
    // A chunk-size line (size, extensions, line end) longer than this is refused.
    static constexpr std::size_t kSizeLineLimit = 1024;
    // The largest chunk size taken: what a signed 64-bit count holds.
    static constexpr uint64_t kSizeLimit = 0x7FFFFFFFFFFFFFFFull;

    enum class Status { NeedMore, Done, Bad };

    // Consumes bytes from the front of data up to the end of the body; *used is how
    // many belong to it. Done: the body ended within them; Bad: the framing is broken.
    // *judged (when asked): the bytes of data up to the last place where nothing fed so far
    // waits for its line to end (chunk data, lines that ended well); 0 when data holds no
    // such place. What follows them is a line not yet ended, or the line refused.
    Status Feed(std::string_view data, std::size_t *used, std::size_t *judged = nullptr);
    Status status() const { return status_; }

private:
    enum class State { SizeLine, Data, DataEnd, Trailer };
    Status SizeLineEnded();
    Status SizeLineByte(char c);
    // Between lines, or inside chunk data: nothing fed so far waits for its line's end.
    bool AllJudged() const;

    State state_ = State::SizeLine;
    Status status_ = Status::NeedMore;
    std::size_t lineLength_ = 0;  // bytes of the current size or trailer line
    bool lineHasSize_ = false;
    bool sizeEnded_ = false;    // a blank seen after the size digits
    bool inExtension_ = false;  // after the ";" of a chunk extension
    bool sawCarriageReturn_ = false;
    uint64_t size_ = 0;
    uint64_t remaining_ = 0;  // chunk data bytes still to pass
    int dataEndSeen_ = 0;     // bytes of the "\r\n" after the chunk data
};

// A chunked body passed on as its tracker judges it: chunk data goes on as it comes, a size
// or trailer line only once it has ended well. A line the tracker refuses (a size of 2^63
// or more, a byte a lenient reader would read otherwise) never reaches the peer, not even
// the part of it that came in an earlier piece.
class ChunkedPassOn {
public:
    struct Step {
        ChunkedBodyTracker::Status status;
        std::size_t used;       // bytes of the piece that belong to the body
        std::string_view pass;  // what may go on now: into the piece or this object, until the next Feed
    };
    Step Feed(std::string_view piece);

private:
    ChunkedBodyTracker tracker_;
    std::string line_;    // the front of a line that began in an earlier piece
    std::string joined_;  // that front with the rest of its line, once judged
};
