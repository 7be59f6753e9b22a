/*
 * Tests two header cleaners. CleanRequestFields works in place on a whole request header and
 * returns whether its field lines may be forwarded. When it accepts them, it only overwrites bytes
 * and never changes the header's length. CleanAnswerFields returns a new copy of a server's header
 * instead. In that copy, line ends become CRLF, folds are joined, blanks before a colon are
 * dropped, and a blank-led line after the status line is removed.
 */
#include "field_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// Each case's fields sit between a fixed request line and the empty line. Refused cases check only
// the result. Accepted cases also compare the bytes and the size.
TEST(CleanRequestFields, RefusesLinesAServerCouldReadOtherwise) {
    const struct {
        const char *name;
        std::string fields;  // between the request line and the empty line
        bool clean;
        std::string after;  // the fields once cleaned
    } cases[] = {
        {"plain", "Host: h\r\nContent-Length: 5\r\n", true, "Host: h\r\nContent-Length: 5\r\n"},
        {"a colon in the value", "X-A: a:b\r\n", true, "X-A: a:b\r\n"},
        {"a fold", "X-A: a\r\n Transfer-Encoding: chunked\r\n", true, "X-A: a   Transfer-Encoding: chunked\r\n"},
        {"a folded credential", "Proxy-Authorization: Basic a\r\n\tsecond\r\n", true,
         "Proxy-Authorization: Basic a  \tsecond\r\n"},
        {"a NUL", "X-A: a\0b\r\n"s, true, "X-A: a b\r\n"},
        {"a bare line feed", "X-A: a\nTransfer-Encoding: chunked\r\n", false, ""},
        {"a bare carriage return", "X-A: a\rTransfer-Encoding: chunked\r\n", false, ""},
        {"a blank before the colon", "Content-Length : 5\r\n", false, ""},
        {"a tab before the colon", "Transfer-Encoding\t: chunked\r\n", false, ""},
        {"no name", ": value\r\n", false, ""},
        {"a fold after a line that is no field", "X-A\r\n b: c\r\n", false, ""},
    };
    // For "a fold", the "\r\n" before the blank-led line becomes two blanks and the leading blank
    // stays. So "a\r\n Transfer" turns into "a   Transfer", which is three blanks and the same
    // length.
    for (const auto &c : cases) {
        std::string header = "POST http://h/ HTTP/1.1\r\n" + c.fields + "\r\n";
        const std::size_t length = header.size();
        EXPECT_EQ(CleanRequestFields(&header), c.clean) << c.name;
        if (!c.clean) continue;
        EXPECT_EQ(header, "POST http://h/ HTTP/1.1\r\n" + c.after + "\r\n") << c.name;
        // Cleaning a request writes over bytes rather than removing them, so the header keeps its
        // size. A NUL, for example, becomes one blank.
        EXPECT_EQ(header.size(), length) << c.name;
    }
}

// A field line that opens with a blank right after the request line is refused, because there is
// no field for it to fold onto. A request line ended by a bare line feed is refused as well. The
// request line's own bytes, NUL included, are left as they are. A header whose empty line is a
// bare "\n" is still accepted.
TEST(CleanRequestFields, RequestLineAndHeaderEnd) {
    std::string folded = "GET http://h/ HTTP/1.1\r\n X-A: a\r\n\r\n";
    EXPECT_FALSE(CleanRequestFields(&folded));
    std::string bareRequestLine = "GET http://h/ HTTP/1.1\nHost: h\r\n\r\n";
    EXPECT_FALSE(CleanRequestFields(&bareRequestLine));
    // The request line keeps its bytes: the host checks judge them.
    std::string nulInTarget = "GET http://a\0b/ HTTP/1.1\r\n\r\n"s;
    EXPECT_TRUE(CleanRequestFields(&nulInTarget));
    EXPECT_EQ(nulInTarget, "GET http://a\0b/ HTTP/1.1\r\n\r\n"s);
    std::string bareEnd = "GET http://h/ HTTP/1.1\r\nHost: h\r\n\n";
    EXPECT_TRUE(CleanRequestFields(&bareEnd));
}

// Unlike the request cleaner, this one may change the length. A fold's "\r\n  " collapses to one
// blank. A NUL and a lone CR each become a blank. A header with no empty line comes back
// unchanged. A fold that brings the colon is joined first, and then the blank before the colon is
// dropped, so "X-A\r\n : b" becomes "X-A: b".
TEST(CleanAnswerFields, GivesEveryoneTheSameLines) {
    const struct {
        const char *name;
        std::string header;
        std::string cleaned;
    } cases[] = {
        {"plain", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
        {"bare line feeds", "HTTP/1.1 200 OK\nX-A: a\nContent-Length: 5\n\n",
         "HTTP/1.1 200 OK\r\nX-A: a\r\nContent-Length: 5\r\n\r\n"},
        {"a fold", "HTTP/1.1 200 OK\r\nX-A: a\r\n  Transfer-Encoding: chunked\r\n\r\n",
         "HTTP/1.1 200 OK\r\nX-A: a Transfer-Encoding: chunked\r\n\r\n"},
        {"blanks before the colon", "HTTP/1.1 200 OK\r\nContent-Length \t: 5\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
        {"a NUL and a lone carriage return", "HTTP/1.1 200 OK\r\nX-A: a\0b\rc\r\n\r\n"s,
         "HTTP/1.1 200 OK\r\nX-A: a b c\r\n\r\n"},
        {"blank-led line after the status line", "HTTP/1.1 200 OK\r\n Content-Length: 9\r\nContent-Length: 5\r\n\r\n",
         "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n"},
        {"cut short", "HTTP/1.1 200 OK\r\nX-A: a", "HTTP/1.1 200 OK\r\nX-A: a"},
        {"a fold that brings the colon", "HTTP/1.1 200 OK\r\nX-A\r\n : b\r\n\r\n", "HTTP/1.1 200 OK\r\nX-A: b\r\n\r\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(CleanAnswerFields(c.header), c.cleaned) << c.name;
}

}  // namespace
