#include "request_header.h"

#include <gtest/gtest.h>

#include "case_name.h"

#include "client_request.h"

namespace {

struct AgentCase {
    const char *userAgent;
    BrowserKind kind;
    int unknown;
};

// Names the case in test listings.
void PrintTo(const AgentCase &c, std::ostream *out) {
    *out << CaseName(c.userAgent);
}

class UserAgentKind : public testing::TestWithParam<AgentCase> {};

TEST_P(UserAgentKind, NamesTheBrowserFamily) {
    ClientRequest request;
    std::string header = std::string("GET http://h/ HTTP/1.1\r\nUser-Agent: ") + GetParam().userAgent + "\r\n\r\n";
    ASSERT_EQ(Get_Http_Header_Info(header, &request), 1);
    EXPECT_EQ(request.parsed.browserKind, GetParam().kind);
    EXPECT_EQ(request.parsed.unknownAgent, GetParam().unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserAgentKind,
    testing::Values(AgentCase{"Mozilla/4.0 (compatible; MSIE 6.0)", BrowserKind::InternetExplorer, 0},
                    AgentCase{"Mozilla/4.7 [en]", BrowserKind::Netscape4, 0},
                    AgentCase{"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0)", BrowserKind::Mozilla, 0},
                    AgentCase{"Opera/9.8", BrowserKind::InternetExplorer, 1}));

TEST(GetHttpHeaderInfo, ReadsTheFieldsTheLoopDecidesBy) {
    ClientRequest request;
    ResetClientRequest(&request);
    ASSERT_EQ(Get_Http_Header_Info("POST http://h/ws HTTP/1.1\r\ncontent-type: text/xml; charset=euc-kr\r\n"
                                   "Content-Length: 123\r\nAppPID: 4242\r\nProxy-Connection: Keep-Alive\r\n\r\n",
                                   &request),
              1);
    EXPECT_EQ(request.parsed.http11, 1);
    EXPECT_EQ(request.parsed.soap, 1);
    EXPECT_EQ(request.parsed.bodyLength, 123);
    EXPECT_EQ(request.session.owner, 4242);
    EXPECT_EQ(request.parsed.keepAlive, 1);
    EXPECT_EQ(request.parsed.head, 0);

    ResetClientRequest(&request);
    ASSERT_EQ(Get_Http_Header_Info("HEAD http://h/ HTTP/1.0\r\nContent-Type: text/XML\r\n\r\n", &request), 1);
    EXPECT_EQ(request.parsed.http11, 0);
    EXPECT_EQ(request.parsed.soap, 0);
    EXPECT_EQ(request.parsed.bodyLength, -1);
    EXPECT_EQ(request.parsed.head, 1);
}

TEST(ConvertHttpHeader, MakesTheOriginFormHeader) {
    ClientRequest request;
    ResetClientRequest(&request);
    request.parsed.browserHeader =
        "GET http://server:8080/a/b?x=1 HTTP/1.1\r\nHost: server:8080\r\nProxy-Connection: keep-alive\r\n"
        "Call-Back: yes\r\nCookie: x=1\r\n\r\n";
    request.parsed.http11 = 1;
    ASSERT_EQ(Convert_Http_Header(&request, "", ""), 0);
    EXPECT_EQ(request.convertedHeader,
              "GET /a/b?x=1 HTTP/1.1\r\nHost: server:8080\r\nConnection: keep-alive\r\nCookie: x=1\r\n\r\n");
    EXPECT_EQ(request.route.persistent, 1);
    EXPECT_EQ(request.route.connectHost, "server");
    EXPECT_EQ(request.route.connectPort, "8080");
    EXPECT_EQ(request.route.originHost, "server");
    EXPECT_EQ(request.route.originPort, "8080");
}

TEST(ConvertHttpHeader, KeepsProxyConnectionForAnOuterProxy) {
    ClientRequest request;
    ResetClientRequest(&request);
    request.parsed.browserHeader = "POST http://s/x HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n";
    Convert_Http_Header(&request, "outer", "3128");
    EXPECT_EQ(request.convertedHeader, "POST /x HTTP/1.0\r\nProxy-Connection: keep-alive\r\n\r\n");
    EXPECT_EQ(request.route.persistent, 0);
    EXPECT_EQ(request.route.connectHost, "outer");
    EXPECT_EQ(request.route.connectPort, "3128");
}

TEST(ConvertHttpHeader, DropsBytesInFrontOfAPost) {
    ClientRequest request;
    ResetClientRequest(&request);
    request.parsed.browserHeader = "a=1&b=2POST http://s/x HTTP/1.0\r\n\r\n";
    Convert_Http_Header(&request, "", "");
    EXPECT_EQ(request.convertedHeader, "POST /x HTTP/1.0\r\n\r\n");
}

}  // namespace
