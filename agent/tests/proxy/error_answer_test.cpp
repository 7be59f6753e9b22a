/*
 * Checks the answers sent in place of a server's on failure: an HTML page or a SOAP fault, each
 * under an HTTP/1.1 200 head whose Content-Length matches its body and which closes the
 * connection. FormatErrorText and HostNotFoundText build the message, and the Build functions
 * escape it into the chosen form, BuildErrorAnswer choosing the form by its first argument.
 */
#include "error_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "에러 코드 : " and the page's reason line in code page 949, spelled as bytes so this
// file does not depend on the compiler's execution character set.
constexpr char kErrorCodeLabel[] = "\xBF\xA1\xB7\xAF\x20\xC4\xDA\xB5\xE5\x20\x3A\x20";
constexpr char kReasonLine[] =
    "\xB4\xD9\xC0\xBD\xB0\xFA\x20\xB0\xB0\xC0\xBA\x20\xC0\xCC\xC0\xAF\xB7\xCE\x20\xC3\xB3\xB8\xAE\xB5\xC7\xC1\xF6"
    "\x20\xBE\xCA\xBE\xD2\xBD\xC0\xB4\xCF\xB4\xD9\x2E";

struct Split {
    std::string head, body;
};

// head keeps the closing blank line, so it compares with a literal ending in "\r\n\r\n".
Split SplitAnswer(const std::string &answer) {
    std::size_t end = answer.find("\r\n\r\n");
    EXPECT_NE(end, std::string::npos);
    return {answer.substr(0, end + 4), answer.substr(end + 4)};
}

TEST(ErrorPage, HeadCarriesTheBodysByteCount) {
    std::string text = FormatErrorText(kDisconnectHostFormat, "server.example");
    Split a = SplitAnswer(BuildErrorPageAnswer(kErrorConnectFailed, text));
    // Content-Length is taken from the body actually split off, so the head's count must equal the
    // bytes that follow it.
    EXPECT_EQ(a.head,
              "HTTP/1.1 200 OK\r\nServer: Korvan Proxy Server\r\nContent-Length: " + std::to_string(a.body.size()) +
                  "\r\nContent-Type: text/html\r\nCache-control: private\r\nConnection: close\r\n\r\n");
    EXPECT_NE(a.body.find(std::string(kReasonLine) + "<br> Disconnect Host :server.example</FONT>"), std::string::npos);
    EXPECT_NE(a.body.find(std::string(kErrorCodeLabel) + "40001<br>"), std::string::npos);
    EXPECT_NE(a.body.find("WIDTH=60% cellspacing"), std::string::npos);
    EXPECT_TRUE(a.body.starts_with("<html><body bgcolor=#FFFFFF>"));
    EXPECT_TRUE(a.body.ends_with("</body></html>"));
}

TEST(SoapFault, CarriesCodeAndTextInTheEnvelope) {
    Split a = SplitAnswer(BuildSoapFaultAnswer(kErrorHostNotFound, HostNotFoundText("nohost")));
    EXPECT_EQ(a.head,
              "HTTP/1.1 200 OK\r\nServer: Korvan Proxy Server\r\nContent-Length: " + std::to_string(a.body.size()) +
                  "\r\nContent-type: text/xml; charset=utf-8\r\nCache-control: private\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(a.body.starts_with("<?xml version=\"1.0\" encoding=\"euc-kr\" standalone=\"yes\"?><env:Envelope "));
    EXPECT_NE(a.body.find("<env:Body><env:Fault><faultcode>40002</faultcode><faultstring>Host not found -&gt; nohost"
                          "</faultstring></env:Fault></env:Body></env:Envelope>"),
              std::string::npos);
    // The envelope is written on a single line with no line feed anywhere in the body.
    EXPECT_EQ(a.body.find('\n'), std::string::npos);
}

TEST(ErrorText, HostNotFoundIsCutTo99CharactersThenEscaped) {
    std::string host = std::string(120, 'h');
    std::string text = HostNotFoundText(host);
    EXPECT_EQ(text.size(), kHostNotFoundTextLimit);
    EXPECT_EQ(text, "Host not found -> " + std::string(99 - 18, 'h'));
    EXPECT_EQ(HostNotFoundText("short.example"), "Host not found -> short.example");

    std::string page = BuildErrorAnswer(false, kErrorHostNotFound, HostNotFoundText("a<b>&c"));
    EXPECT_NE(page.find("Host not found -&gt; a&lt;b&gt;&amp;c</FONT>"), std::string::npos);
    EXPECT_EQ(page.find("a<b>"), std::string::npos);
}

TEST(ErrorText, OtherTextsGoOutWhole) {
    const std::string host = std::string(120, 'h');
    EXPECT_EQ(FormatErrorText(kDisconnectHostFormat, host), " Disconnect Host :" + host);
    const std::string reason(90, 'r');
    // A 90-character reason is not shortened, and the format's own trailing line feed stays in the
    // text.
    const std::string ssl = FormatErrorText("SSL Connection Fail : %s\n", reason);
    EXPECT_EQ(ssl, "SSL Connection Fail : " + reason + "\n");
    EXPECT_NE(BuildErrorPageAnswer(kErrorConnectFailed, FormatErrorText(kDisconnectHostFormat, host))
                  .find(" Disconnect Host :" + host + "</FONT>"),
              std::string::npos);
}

TEST(ErrorAnswer, FormFollowsTheSoapFlag) {
    // Any numeric code passes through as given, whichever form the flag selects.
    EXPECT_NE(BuildErrorAnswer(true, 39141, "x").find("<faultcode>39141</faultcode>"), std::string::npos);
    EXPECT_NE(BuildErrorAnswer(false, 39141, "x").find("Content-Type: text/html"), std::string::npos);
}

}  // namespace
