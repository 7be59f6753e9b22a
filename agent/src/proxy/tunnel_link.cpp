#include "tunnel_link.h"

#include <exception>
#include <vector>

#include "http_text.h"
#include "log.h"
#include "request_relay.h"

namespace {

constexpr int kTunnelWait = 120;
constexpr std::size_t kTunnelValueLimit = 1023;

// The value of a field of header, at most kTunnelValueLimit bytes of it.
bool TunnelValue(std::string_view header, std::string_view fieldName, std::string *value) {
    if (Parsing_Attr(header, fieldName, value) != 1) return false;
    if (value->size() > kTunnelValueLimit) value->resize(kTunnelValueLimit);
    return true;
}

std::string TunnelRequest(const std::string &host, const std::string &port, std::string_view converted) {
    std::string text = "CONNECT " + host + ":" + port + " HTTP/1.0\r\n";
    std::string value;
    if (TunnelValue(converted, "User-Agent", &value)) text += "User-Agent: " + value + "\r\n";
    text += "Host: " + host + "\r\n";
    text += "Content-Length: 0\r\n";
    if (TunnelValue(converted, "Proxy-Connection", &value) || TunnelValue(converted, "Connection", &value))
        text += "Proxy-Connection: " + value + "\r\n";
    text += "Pragma: no-cache\r\n";
    if (TunnelValue(converted, "Proxy-Authorization", &value)) text += "Proxy-Authorization: " + value + "\r\n";
    text += "\r\n";
    return text;
}

}  // namespace

TunnelAnswer TunnelLink::Open(const std::string &host, const std::string &port, std::string_view convertedHeader,
                              SocketReader *reader) {
    TunnelAnswer answer;
    try {
        std::string request = TunnelRequest(host, port, convertedHeader);
        below_.Write(request);  // a failed send shows as a failed answer

        if (Read_Http_Header(&answer.header, reader, 0, kTunnelWait) <= 0) {
            debug_trace("SSLViaProxyServer read header error at [%d]", __LINE__);
            return answer;
        }
        std::string_view firstLine;
        if (ReadLine(answer.header, &firstLine) <= 0 || firstLine.find_first_not_of(" \r\n") == firstLine.npos) {
            debug_trace("SSLViaProxyServer wrong header format at [%d]", __LINE__);
            return answer;
        }
        std::string proxyConnection;
        if (TunnelValue(answer.header, "Proxy-Connection", &proxyConnection))
            answer.keepAlive = StartsWithNoCase(proxyConnection, "keep-alive");
        else
            answer.keepAlive = request.find("\r\nProxy-Authorization:") != std::string::npos;

        std::vector<std::string_view> pieces = SplitPieces(firstLine, " \r\n");
        // An answer without a status is taken as the tunnel: the SSL handshake through it
        // still proves the server, or fails with its own error answer.
        int64_t status = pieces.size() < 2 ? 200 : ReadDecimal(pieces[1]);
        if (status == 200) {
            // The server never speaks first: bytes after the answer are no tunnel's.
            if (!reader->HasUnread()) answer.outcome = TunnelAnswer::Outcome::Open;
            return answer;
        }
        if (status == 401 || status == 407) {
            std::string length;
            answer.bodyLength = TunnelValue(answer.header, "Content-Length", &length) ? ReadDecimal(length) : -1;
            answer.outcome = TunnelAnswer::Outcome::AuthenticationAsked;
        }
        return answer;
    } catch (const std::exception &) {
        debug_trace("ssl via error at %s (line: %d)\n", __FILE__, __LINE__);
        answer.outcome = TunnelAnswer::Outcome::Failed;
        return answer;
    }
}
