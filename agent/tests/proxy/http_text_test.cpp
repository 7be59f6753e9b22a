/*
 * Tests the text helpers for HTTP headers. They read CRLF-ended lines, split a line into name and
 * value, and rewrite an absolute-form request line into origin form. They also fill a
 * ClientRequest's URL, host and port, judge status lines, look up fields by their whole name,
 * check methods, read decimals and find where a header ends.
 */
#include "http_text.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include "client_request.h"

namespace {

// ReadLine returns the length of the next line including its CRLF, and the caller steps forward by
// that count. "GET / HTTP/1.0\r\n" is 14+2=16 bytes, and "Host: a\r\n" is 9, giving offset 25. The
// empty line is 2, and nothing left gives -1.
TEST(ReadLine, WalksAHeaderLineByLine) {
    std::string_view header = "GET / HTTP/1.0\r\nHost: a\r\n\r\n";
    std::string_view line;
    EXPECT_EQ(ReadLine(header, &line), 16);
    EXPECT_EQ(line, "GET / HTTP/1.0\r\n");
    EXPECT_EQ(ReadLine(header.substr(16), &line), 9);
    EXPECT_EQ(line, "Host: a\r\n");
    EXPECT_EQ(ReadLine(header.substr(25), &line), 2);
    EXPECT_EQ(ReadLine(header.substr(27), &line), -1);
}

// Only CRLF ends a line. With bare line feeds there is no line, so the result is -1 and the output
// is not written.
TEST(ReadLine, BareLineFeedsEndNoLine) {
    std::string_view line = "untouched";
    EXPECT_EQ(ReadLine("GET / HTTP/1.0\nHost: a\n\n", &line), -1);
    EXPECT_EQ(line, "untouched");
}

// parse_attr splits at the first separator. The value skips one blank only and keeps the rest,
// line end included, so "Host:  a\r\n" gives " a\r\n". With no separator the result is -1.
TEST(ParseAttr, SkipsExactlyOneBlank) {
    std::string_view name, value;
    ASSERT_EQ(parse_attr("Host:  a\r\n", &name, &value, ':'), 0);
    EXPECT_EQ(name, "Host");
    EXPECT_EQ(value, " a\r\n");
    EXPECT_EQ(parse_attr("no separator\r\n", &name, &value, ':'), -1);
}

struct UriCase {
    const char *requestLine;
    int result;
    const char *outLine;
    const char *host;  // "(unwritten)" when the host is left alone
    const char *port;
    const char *target;
};

// Names the case in test listings.
void PrintTo(const UriCase &c, std::ostream *out) {
    *out << CaseName(c.requestLine);
}

class ParseRequestUri : public testing::TestWithParam<UriCase> {};

// The outputs start as markers so the test can see which ones were written. On failure the line
// keeps "(none)". The host stays "(unwritten)" unless the target is an absolute URL, and the port
// falls back to "80".
TEST_P(ParseRequestUri, RewritesToOriginForm) {
    const UriCase &c = GetParam();
    std::string line = "(none)", host = "(unwritten)", port = "(none)", target;
    ASSERT_EQ(Parse_Request_URI(c.requestLine, &line, &host, &port, &target), c.result);
    if (c.result != 1) {
        EXPECT_EQ(line, "(none)");
        return;
    }
    EXPECT_EQ(line, c.outLine);
    EXPECT_EQ(host, c.host);
    EXPECT_EQ(port, c.port);
    EXPECT_EQ(target, c.target);
}

// The rewritten line keeps the method and version around the new target. A "#" fragment is dropped
// ("/p#frag" becomes "/p"), while a query is kept ("a:81?x=1" becomes "/?x=1").
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseRequestUri,
    testing::Values(
        UriCase{"GET http://server:1443/a/b.jsp?x=1 HTTP/1.1\r\n", 1, "GET /a/b.jsp?x=1 HTTP/1.1\r\n", "server", "1443",
                "/a/b.jsp?x=1"},
        UriCase{"GET http://server/x HTTP/1.0\r\n", 1, "GET /x HTTP/1.0\r\n", "server", "80", "/x"},
        UriCase{"GET http://server:443abc/x HTTP/1.1\r\n", 1, "GET /443abc/x HTTP/1.1\r\n", "server", "443abc",
                "/443abc/x"},
        UriCase{"GET http://m443.server/x HTTP/1.1\r\n", 1, "GET /x HTTP/1.1\r\n", "m443.server", "80", "/x"},
        UriCase{"GET http://server:8080/x HTTP/1.1\r\n", 1, "GET /x HTTP/1.1\r\n", "server", "8080", "/x"},
        // A CONNECT's authority names no host: the agent tunnels for no one.
        UriCase{"CONNECT server:443 HTTP/1.0\r\n", 1, "CONNECT server:443 HTTP/1.0\r\n", "(unwritten)", "80",
                "server:443"},
        // An absolute URL without a path asks for "/".
        UriCase{"GET http://server HTTP/1.0\r\n", 1, "GET / HTTP/1.0\r\n", "server", "80", "/"},
        UriCase{"GET http://server:8080 HTTP/1.1\r\n", 1, "GET / HTTP/1.1\r\n", "server", "8080", "/"},
        // The server is the one after a user name and password.
        UriCase{"GET http://user:pw@server:81/x HTTP/1.1\r\n", 1, "GET /x HTTP/1.1\r\n", "server", "81", "/x"},
        UriCase{"GET http://:81/x HTTP/1.1\r\n", 1, "GET /x HTTP/1.1\r\n", "", "81", "/x"},
        // The authority ends at "?", "#" and "\\" too: an "@" after them names no server.
        UriCase{"GET http://a?@b/ HTTP/1.1\r\n", 1, "GET /?@b/ HTTP/1.1\r\n", "a", "80", "/?@b/"},
        UriCase{"GET http://a#@b/ HTTP/1.1\r\n", 1, "GET / HTTP/1.1\r\n", "a", "80", "/"},
        UriCase{"GET http://a\\@b/ HTTP/1.1\r\n", 1, "GET /@b/ HTTP/1.1\r\n", "a", "80", "/@b/"},
        UriCase{"GET http://a:81?x=1 HTTP/1.1\r\n", 1, "GET /?x=1 HTTP/1.1\r\n", "a", "81", "/?x=1"},
        UriCase{"GET http://a/p#frag HTTP/1.1\r\n", 1, "GET /p HTTP/1.1\r\n", "a", "80", "/p"},
        UriCase{"GET u:p@a/x HTTP/1.1\r\n", 1, "GET /x HTTP/1.1\r\n", "a", "80", "/x"},
        UriCase{"GET /already/origin HTTP/1.1\r\n", 1, "GET /already/origin HTTP/1.1\r\n", "(unwritten)", "80",
                "/already/origin"},
        // Shorter than the prefix: nothing is read past the target's end.
        UriCase{"GET http HTTP/1.1\r\n", 1, "GET http HTTP/1.1\r\n", "(unwritten)", "80", "http"},
        UriCase{"GET\r\n", -1, "", "", "", ""}, UriCase{"", -1, "", "", "", ""}));

// A 5000-byte path comes through whole. Passing a null target pointer is accepted.
TEST(ParseRequestUri, TakesALongRequestLineWhole) {
    std::string path(5000, 'p');
    std::string requestLine = "GET http://h:81/" + path + " HTTP/1.1\r\n";
    std::string line, host, port;
    ASSERT_EQ(Parse_Request_URI(requestLine, &line, &host, &port, nullptr), 1);
    EXPECT_EQ(line, "GET /" + path + " HTTP/1.1\r\n");
    EXPECT_EQ(host, "h");
    EXPECT_EQ(port, "81");
}

struct HostCase {
    const char *requestLine;
    int result;
    const char *url;
    const char *host;
    const char *port;
};

// Names the case in test listings.
void PrintTo(const HostCase &c, std::ostream *out) {
    *out << CaseName(c.requestLine);
}

class GetRequestHost : public testing::TestWithParam<HostCase> {};

TEST_P(GetRequestHost, TakesHostAndPort) {
    const HostCase &c = GetParam();
    ClientRequest request;
    ASSERT_EQ(Get_Request_Host(&request, c.requestLine), c.result);
    if (c.result != 0) return;
    EXPECT_EQ(request.parsed.requestUrl, c.url);
    EXPECT_EQ(request.route.connectHost, c.host);
    EXPECT_EQ(request.route.connectPort, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GetRequestHost,
    testing::Values(HostCase{"GET http://server:8080/a HTTP/1.1\r\n", 0, "server:8080/a", "server", "8080"},
                    HostCase{"GET http://server/a HTTP/1.1\r\n", 0, "server/a", "server", "80"},
                    HostCase{"CONNECT server:443 HTTP/1.0\r\n", 0, "server:443", "server", "443"},
                    HostCase{"GET ht HTTP/1.0\r\n", 0, "ht", "ht", "80"},
                    HostCase{"GET http://a?@b/ HTTP/1.1\r\n", 0, "a?@b/", "a", "80"},
                    HostCase{"GET http://a#@b:81/ HTTP/1.1\r\n", 0, "a#@b:81/", "a", "80"},
                    HostCase{"GET http://a\\@b/ HTTP/1.1\r\n", 0, "a\\@b/", "a", "80"},
                    HostCase{"GET http://u:p@b:81/ HTTP/1.1\r\n", 0, "u:p@b:81/", "b", "81"},
                    HostCase{"GET http:///x HTTP/1.0\r\n", -1, "", "", ""}, HostCase{"GET\r\n", -1, "", "", ""}));

// Drops only the last line end, whether it is CRLF or a bare LF. An empty header gives -1.
TEST(SetNewHeader, DropsTheFinalLineEnd) {
    std::string out;
    ASSERT_EQ(SetNewHeader(&out, "A: b\r\n\r\n"), 1);
    EXPECT_EQ(out, "A: b\r\n");
    ASSERT_EQ(SetNewHeader(&out, "A: b\n\n"), 1);
    EXPECT_EQ(out, "A: b\n");
    EXPECT_EQ(SetNewHeader(&out, ""), -1);
}

// 304, 204 and 101 give 0. Any other text in the code's place gives 1, even "abc". A status line
// with no code field gives -1.
TEST(StatusCode, TellsWhetherABodyFollows) {
    EXPECT_EQ(StatusCode("HTTP/1.1 304 Not Modified\r\n"), 0);
    EXPECT_EQ(StatusCode("HTTP/1.1 204 No Content\r\n"), 0);
    EXPECT_EQ(StatusCode("HTTP/1.1 101 Switching\r\n"), 0);
    EXPECT_EQ(StatusCode("HTTP/1.0 200 OK\r\n"), 1);
    EXPECT_EQ(StatusCode("HTTP/1.1 abc\r\n"), 1);
    EXPECT_EQ(StatusCode("HTTP/1.1\r\n"), -1);
}

// Is_Http11 accepts "HTTP/1.1" and "http/1.1" but not mixed case. Is_Number accepts the empty
// string. Is_Html_Page gives -1 for the upper-case tags and 0 for the lower-case ones.
TEST(SmallTests, Http11NumberHtmlContinue) {
    EXPECT_EQ(Is_Http11("GET / HTTP/1.1"), 1);
    EXPECT_EQ(Is_Http11("GET / http/1.1"), 1);
    EXPECT_EQ(Is_Http11("GET / Http/1.1"), 0);
    EXPECT_EQ(Is_Number(""), 1);
    EXPECT_EQ(Is_Number("1443"), 1);
    EXPECT_EQ(Is_Number("14a3"), 0);
    EXPECT_EQ(Is_Html_Page("<HTML><body></body></HTML>"), -1);
    EXPECT_EQ(Is_Html_Page("<html></html>"), 0);
}

// The code must be exactly three digits from 100 to 199, other than 101, on the first line. The
// text must start at the very first byte.
TEST(IsInterimAnswer, EveryOneHundredStatusButSwitchingProtocols) {
    EXPECT_TRUE(IsInterimAnswer("HTTP/1.1 100 Continue\r\n\r\n"));
    EXPECT_TRUE(IsInterimAnswer("HTTP/1.1 100 continue\r\n\r\n"));
    EXPECT_TRUE(IsInterimAnswer("HTTP/1.1 102 Processing\r\n\r\n"));
    EXPECT_TRUE(IsInterimAnswer("HTTP/1.0 103 Early Hints\r\nLink: </a.css>\r\n\r\n"));
    EXPECT_TRUE(IsInterimAnswer("HTTP/1.1 199\r\n\r\n"));
    EXPECT_FALSE(IsInterimAnswer("HTTP/1.1 101 Switching Protocols\r\n\r\n"));
    EXPECT_FALSE(IsInterimAnswer("HTTP/1.1 200 OK\r\n\r\n"));
    EXPECT_FALSE(IsInterimAnswer("HTTP/1.1 1000 x\r\n\r\n"));
    EXPECT_FALSE(IsInterimAnswer("HTTP/1.1 10x\r\n\r\n"));
    EXPECT_FALSE(IsInterimAnswer("xHTTP/1.1 100 Continue\r\n\r\n"));
    EXPECT_FALSE(IsInterimAnswer("HTTP/1.1\r\n100 x\r\n\r\n"));
}

// Bytes before the first "POST" are cut only when the header does not start with a method. A
// lower-case "put" counts as a method. A header with no "POST" at all is left alone.
TEST(CutBeforePost, OnlyAHeaderWithoutAMethodLosesItsBeginning) {
    const struct {
        const char *header;
        const char *cut;
    } cases[] = {
        {"xyPOST /x HTTP/1.0\r\n\r\n", "POST /x HTTP/1.0\r\n\r\n"},
        {"X-A: POST http://b/ HTTP/1.0\r\n\r\n", "POST http://b/ HTTP/1.0\r\n\r\n"},
        {"GET http://a/ HTTP/1.1\r\nX: POST http://b/ HTTP/1.1\r\n\r\n",
         "GET http://a/ HTTP/1.1\r\nX: POST http://b/ HTTP/1.1\r\n\r\n"},
        {"put /x HTTP/1.1\r\nX: POST /y\r\n\r\n", "put /x HTTP/1.1\r\nX: POST /y\r\n\r\n"},
        {"junk without a post\r\n\r\n", "junk without a post\r\n\r\n"},
    };
    for (const auto &c : cases) {
        std::string header = c.header;
        CutBeforePost(&header);
        EXPECT_EQ(header, c.cut) << c.header;
    }
}

// The name must match whole, ignoring case, with no blank before the colon. The value loses its
// leading blanks and its CRLF. The result is 1 on a match and -1 otherwise.
TEST(NameValue, TakesTheWholeFieldAndItsWholeValue) {
    const struct {
        const char *line;
        const char *field;
        int result;
        const char *value;
    } cases[] = {
        {"Location: http://x/y\r\n", "Location", 1, "http://x/y"},
        {"content-length: 5\r\n", "Content-Length", 1, "5"},
        {"Content-Length:5\r\n", "Content-Length", 1, "5"},
        {"Proxy-Authorization: Digest username=\"u\", uri=\"server:443\"\r\n", "Proxy-Authorization", 1,
         "Digest username=\"u\", uri=\"server:443\""},
        {"Host: a\r\n", "Location", -1, ""},
        {"Content-Lengthx: 5\r\n", "Content-Length", -1, ""},
        {"Content-Length-Range: 5\r\n", "Content-Length", -1, ""},
        {"Content-Length : 5\r\n", "Content-Length", -1, ""},
        {"Content\r\n", "Content", -1, ""},
    };
    for (const auto &c : cases) {
        std::string value;
        EXPECT_EQ(NameValue(c.line, c.field, &value), c.result) << c.line;
        if (c.result == 1) { EXPECT_EQ(value, c.value) << c.line; }
    }
}

// Returns the first line whose whole name matches, ignoring case. "Hostx" is skipped and "host:
// h1" wins over the later "Host: h2". The result is 0 when no line matches, including for an empty
// header.
TEST(ParsingAttr, FirstLineWithTheWholeName) {
    std::string value;
    ASSERT_EQ(Parsing_Attr("HTTP/1.1 200 OK\r\nServer: s\r\nHostx: h0\r\nhost: h1\r\nHost: h2\r\n\r\n", "Host", &value),
              1);
    EXPECT_EQ(value, "h1");
    EXPECT_EQ(Parsing_Attr("HTTP/1.1 200 OK\r\nHostx: h0\r\n\r\n", "Host", &value), 0);
    EXPECT_EQ(Parsing_Attr("", "Host", &value), 0);
}

// A trailing blank or any extra character makes the name differ.
TEST(IsFieldName, ComparesWholeNamesIgnoringCase) {
    EXPECT_TRUE(IsFieldName("transfer-ENCODING", "Transfer-Encoding"));
    EXPECT_FALSE(IsFieldName("Transfer-Encodingx", "Transfer-Encoding"));
    EXPECT_FALSE(IsFieldName("Transfer-Encoding ", "Transfer-Encoding"));
    EXPECT_FALSE(IsFieldName("Transfer", "Transfer-Encoding"));
}

// Only the upper-case methods listed here count. "get", PATCH, LOCK and the empty line do not.
TEST(IsIdempotentRequest, OnlyMethodsThatMayRunTwice) {
    for (const char *line : {"GET / HTTP/1.1\r\n", "HEAD / HTTP/1.1\r\n", "PUT /x HTTP/1.1\r\n",
                             "DELETE /x HTTP/1.1\r\n", "OPTIONS * HTTP/1.1\r\n", "TRACE / HTTP/1.1\r\n"})
        EXPECT_TRUE(IsIdempotentRequest(line)) << line;
    for (const char *line :
         {"POST / HTTP/1.1\r\n", "PATCH /x HTTP/1.1\r\n", "get / HTTP/1.1\r\n", "LOCK /x HTTP/1.1\r\n", ""})
        EXPECT_FALSE(IsIdempotentRequest(line)) << line;
}

// Skips leading blanks, takes a sign, and stops at the first non-digit. No digits gives 0. A value
// too large to fit gives INT64_MAX.
TEST(ReadDecimal, ReadsLikeAtoiWithoutOverflow) {
    EXPECT_EQ(ReadDecimal(" 42\r\n"), 42);
    EXPECT_EQ(ReadDecimal("-7x"), -7);
    EXPECT_EQ(ReadDecimal("abc"), 0);
    EXPECT_EQ(ReadDecimal("99999999999999999999999"), INT64_MAX);
}

// True once an empty line follows a line end, whether as CRLF, a bare LF or a mix. The bare "\n\n"
// on its own is false while "\r\n\r\n" is true. TrimLeadingLineEnds removes CRLFs that come before
// the request line.
TEST(HeaderComplete, EndsAtTheFirstEmptyLine) {
    EXPECT_TRUE(HeaderComplete("GET / HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(HeaderComplete("GET / HTTP/1.0\n\n"));
    EXPECT_TRUE(HeaderComplete("GET / HTTP/1.0\n\r\n"));
    EXPECT_TRUE(HeaderComplete("\r\n\r\n"));
    EXPECT_FALSE(HeaderComplete("GET / HTTP/1.0\r\n"));
    EXPECT_FALSE(HeaderComplete("\n\n"));
    std::string header = "\r\n\r\nGET / HTTP/1.0\r\n\r\n";
    TrimLeadingLineEnds(&header);
    EXPECT_EQ(header, "GET / HTTP/1.0\r\n\r\n");
}

}  // namespace
