#include "http_message.h"

#include <gtest/gtest.h>

#include "xml_text.h"

namespace soapkit {
namespace {

TEST(HttpUrl, AcceptsHttpUrlsOnly) {
    const auto url = ParseHttpUrl("HTTP://claims.example:1443/ws/Claim?wsdl#x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host, "claims.example");
    EXPECT_EQ(url->port, 1443);
    EXPECT_EQ(url->target, "/ws/Claim?wsdl");
    EXPECT_EQ(ParseHttpUrl("http://h")->target, "/");
    EXPECT_EQ(ParseHttpUrl("http://h?q")->target, "/?q");
    for (const char *bad : {"https://h/", "ftp://h/", "http://", "http://h:0/", "http://h:70000/", "http://h:x/",
                            "http://us er@h/", "http://h/a b", "h/x", "http://h/\r\nX: y"})
        EXPECT_FALSE(ParseHttpUrl(bad)) << bad;
}

TEST(ProxyAddress, HostAndOptionalPort) {
    EXPECT_EQ(ParseProxyAddress("127.0.0.1:8888")->port, 8888);
    EXPECT_EQ(ParseProxyAddress("proxy")->port, 80);
    EXPECT_EQ(ParseProxyAddress("http://p:81/")->host, "p");
    EXPECT_FALSE(ParseProxyAddress("p:"));
    EXPECT_FALSE(ParseProxyAddress(""));
}

TEST(PostHead, ThroughAProxyNamesTheWholeUrl) {
    PostRequest request;
    request.target = *ParseHttpUrl("http://claims.example:1443/ws");
    request.viaProxy = true;
    request.soapAction = "uri:requestQualification";
    request.charset = "EUC-KR";
    request.extraHeaderText = "PC_MAC: A\nAPP_PID: 9\n\nCookie: a=1; \n\n";
    EXPECT_EQ(BuildPostHead(request, 12),
              "POST http://claims.example:1443/ws HTTP/1.1\r\nHost: claims.example:1443\r\n"
              "Content-Type: text/xml; charset=\"EUC-KR\"\r\nSOAPAction: \"uri:requestQualification\"\r\n"
              "Content-Length: 12\r\nPC_MAC: A\r\nAPP_PID: 9\r\nCookie: a=1; \r\nConnection: close\r\n\r\n");
    request.viaProxy = false;
    EXPECT_EQ(BuildPostHead(request, 0).substr(0, 21), "POST /ws HTTP/1.1\r\nHo");
}

TEST(HeaderLines, LineFeedsBecomeLineEndsAndEmptyLinesGo) {
    EXPECT_EQ(HeaderLinesFromText("A: 1\r\n\nB: 2"), "A: 1\r\nB: 2\r\n");
    EXPECT_EQ(HeaderLinesFromText("\n\n"), "");
}

TEST(XmlText, TheDeclarationNamesTheCharset) {
    EXPECT_EQ(XmlDeclaredCharset("<?xml version=\"1.0\" encoding=\"euc-kr\" standalone=\"yes\"?><a/>"), "euc-kr");
    EXPECT_EQ(XmlDeclaredCharset("<?xml version='1.0' encoding = 'EUC-KR'?>"), "EUC-KR");
    EXPECT_EQ(XmlDeclaredCharset("<?xml version=\"1.0\"?><a/>"), "UTF-8");
    EXPECT_EQ(XmlDeclaredCharset("<a/>"), "UTF-8");
    EXPECT_EQ(XmlDeclarationLength("<?xml version=\"1.0\"?><a/>"), 21u);
    EXPECT_EQ(XmlDeclarationLength("\xEF\xBB\xBF<a/>"), 3u);
    EXPECT_EQ(XmlDeclarationLength("<a/>"), 0u);
}

AnswerReader::State FeedAll(AnswerReader &reader, std::string_view bytes, std::size_t step) {
    AnswerReader::State state = AnswerReader::State::NeedMore;
    for (std::size_t at = 0; at < bytes.size() && state == AnswerReader::State::NeedMore; at += step)
        state = reader.Feed(bytes.substr(at, step));
    return state;
}

TEST(AnswerReader, ReadsEachFramingInPieces) {
    const struct {
        const char *name;
        std::string bytes;
        bool needsClose;
        const char *body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", false, "hello"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3;x=1\r\nhel\r\n2\r\nlo\r\n0\r\nT: 1\r\n\r\n",
         false, "hello"},
        {"close", "HTTP/1.0 500 Oops\r\nServer: s\r\n\r\nhello", true, "hello"},
        {"continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, "hello"},
        {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 5\n\nhello", false, "hello"},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, ""},
    };
    for (const auto &c : cases) {
        for (std::size_t step : {1u, 7u, 4096u}) {
            AnswerReader reader;
            AnswerReader::State state = FeedAll(reader, c.bytes, step);
            if (c.needsClose) {
                EXPECT_EQ(state, AnswerReader::State::NeedMore) << c.name;
                state = reader.Finish();
            }
            ASSERT_EQ(state, AnswerReader::State::Complete) << c.name << " " << step;
            EXPECT_EQ(reader.Answer().body, c.body) << c.name;
        }
    }
}

TEST(AnswerReader, KeepsTheHeadForTheCaller) {
    AnswerReader reader;
    ASSERT_EQ(reader.Feed("HTTP/1.1 503 Busy\r\nSet-Cookie: WMONID=1; path=/\r\nContent-Length: 0\r\n\r\n"),
              AnswerReader::State::Complete);
    EXPECT_EQ(reader.Answer().status, 503);
    EXPECT_EQ(reader.Answer().head, "HTTP/1.1 503 Busy\r\nSet-Cookie: WMONID=1; path=/\r\nContent-Length: 0\r\n");
}

TEST(AnswerReader, RejectsWhatIsNotAnAnswer) {
    for (const char *bad :
         {"SSH-2.0-x\r\n\r\n", "HTTP/1.1 2x0 OK\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n",
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"}) {
        AnswerReader reader;
        EXPECT_EQ(reader.Feed(bad), AnswerReader::State::Invalid) << bad;
    }
    AnswerReader cut;
    cut.Feed("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    EXPECT_EQ(cut.Finish(), AnswerReader::State::Invalid);
    AnswerReader endless;
    EXPECT_EQ(endless.Feed(std::string(AnswerReader::kMaxHead + 10, 'a')), AnswerReader::State::Invalid);
}

}  // namespace
}  // namespace soapkit
