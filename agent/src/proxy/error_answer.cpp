// Built with the Korean code page (949) as its execution character set: the Korean
// texts below reach the wire in the code page that the SOAP declaration names.
#include "error_answer.h"

#include <cstdint>
#include <cstdio>

namespace {

constexpr char kPageHead[] =
    "HTTP/1.1 200 OK\r\nServer: Korvan Proxy Server\r\nContent-Length: %d\r\nContent-Type: text/html\r\n"
    "Cache-control: private\r\nConnection: close\r\n\r\n";
constexpr char kPageBody[] =
    "<html><body bgcolor=#FFFFFF><CENTER><BR><BR><BR><TABLE BORDER=0 WIDTH=60%% cellspacing=2 cellpadding=4>"
    "<TR bgcolor=#336690><TH><FONT SIZE = 2 color=#FFFFFF>Korvan Proxy Server<br>"
    "다음과 같은 이유로 처리되지 않았습니다.<br>%s</FONT></TH></TR><TR bgcolor=#DDDDDD><TD><FONT SIZE = 2>"
    "에러 코드 : %d<br></FONT></TD></TR></TABLE></center><BR><BR><BR></body></html>";

constexpr char kFaultHead[] =
    "HTTP/1.1 200 OK\r\nServer: Korvan Proxy Server\r\nContent-Length: %d\r\nContent-type: text/xml; charset=utf-8\r\n"
    "Cache-control: private\r\nConnection: close\r\n\r\n";
constexpr char kFaultBody[] =
    "<?xml version=\"1.0\" encoding=\"euc-kr\" standalone=\"yes\"?>"
    "<env:Envelope xmlns:env=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:soapenc=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
    "<env:Body><env:Fault><faultcode>%d</faultcode><faultstring>%s</faultstring></env:Fault></env:Body>"
    "</env:Envelope>";

std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

template <typename... Args>
std::string Format(std::size_t limit, const char *format, Args... args) {
    int needed = std::snprintf(nullptr, 0, format, args...);
    if (needed < 0) return {};
    std::string out(static_cast<std::size_t>(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<std::size_t>(needed) < limit ? static_cast<std::size_t>(needed) : limit);
    return out;
}

std::string Answer(const char *head, std::string body) {
    return Format(SIZE_MAX, head, static_cast<int>(body.size())) + body;
}

}  // namespace

std::string FormatErrorText(const char *format, std::string_view text) {
    return Format(SIZE_MAX, format, std::string(text).c_str());
}

std::string HostNotFoundText(std::string_view host) {
    return Format(kHostNotFoundTextLimit, kHostNotFoundFormat, std::string(host).c_str());
}

std::string BuildErrorPageAnswer(int code, std::string_view text) {
    return Answer(kPageHead, Format(kErrorBodyLimit, kPageBody, Escape(text).c_str(), code));
}

std::string BuildSoapFaultAnswer(int code, std::string_view text) {
    return Answer(kFaultHead, Format(kErrorBodyLimit, kFaultBody, code, Escape(text).c_str()));
}

std::string BuildErrorAnswer(bool soap, int code, std::string_view text) {
    return soap ? BuildSoapFaultAnswer(code, text) : BuildErrorPageAnswer(code, text);
}

bool SendErrorAnswer(ServerLink &browser, bool soap, int code, std::string_view text) {
    return browser.Write(BuildErrorAnswer(soap, code, text));
}

std::string RefusalText(Refusal reason, std::string_view detail) {
    switch (reason) {
    case Refusal::OtherScheme:
        return "Bad request: only http:// addresses go through this proxy";
    case Refusal::UnusablePort:
        return FormatErrorText("Bad request: no such port -> %s", detail);
    case Refusal::HeaderTooLong:
        return "Bad request: the request header is too long";
    case Refusal::BodyChunksBroken:
        return "Bad request: the chunks of the request body are malformed";
    case Refusal::AnswerHeaderTooLong:
        return "Bad answer: the server's answer header is too long";
    case Refusal::EndlessInterim:
        return "Bad answer: the server sent only interim answers";
    }
    return {};
}

bool SendRefusal(ServerLink &browser, bool soap, Refusal reason, std::string_view detail) {
    return SendErrorAnswer(browser, soap, kErrorConnectFailed, RefusalText(reason, detail));
}
