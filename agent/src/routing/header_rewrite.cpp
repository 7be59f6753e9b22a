#include "header_rewrite.h"

#include <string>

#include "client_request.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "host_slots.h"
#include "http_text.h"
#include "log.h"

namespace {

// The target between the request line's first and second blank.
std::string_view LineTarget(std::string_view requestLine) {
    std::size_t first = requestLine.find(' ');
    if (first == requestLine.npos) return {};
    std::string_view rest = requestLine.substr(first + 1);
    return rest.substr(0, rest.find_first_of(" \r\n"));
}

std::string WithOneEmptyLine(std::string_view header) {
    std::size_t end = header.find_last_not_of("\r\n");
    std::string text(header.substr(0, end == header.npos ? 0 : end + 1));
    text.append("\r\n\r\n");
    return text;
}

bool IsProxyCredentials(std::string_view name) {
    return IsFieldName(name, "Proxy-Authorization");
}

std::string WithoutProxyCredentials(std::string_view header) {
    std::string out;
    std::string_view line;
    for (int n; (n = ReadLine(header, &line)) > 0; header.remove_prefix(static_cast<std::size_t>(n))) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0 || !IsProxyCredentials(name)) out.append(line);
    }
    return out.append(header);
}

void FillHostFields(Route *route, const std::string &host, const std::string &port, std::string_view proxyHost,
                    std::string_view proxyPort) {
    // The origin pair is kept on plain requests through an outer proxy too: the
    // host registrations compare it, and may still make the request secure.
    route->originHost = host;
    route->originPort = port;
    route->connectHost = proxyHost.empty() ? host : std::string(proxyHost);
    route->connectPort = proxyHost.empty() ? port : std::string(proxyPort);
}

}  // namespace

int MakeConvHeader(std::string_view header, ClientRequest *request, std::string_view proxyHost,
                   std::string_view proxyPort) {
    Route &route = request->route;
    std::string host, port;
    std::string_view requestLine;
    int length = ReadLine(header, &requestLine);
    if (length <= 0) {
        request->convertedHeader.clear();
        FillHostFields(&route, host, port, proxyHost, proxyPort);
        return 1;
    }
    std::string newLine, requestTarget;
    if (Parse_Request_URI(requestLine, &newLine, &host, &port, &requestTarget) != 1) newLine = std::string(requestLine);

    std::string_view target = LineTarget(newLine);
    if (enc_deny_match(host, TargetExtension(target), target) == 0) {
        route.connectHost = host;
        route.connectPort = port;
        route.bypass = true;
        route.secure = false;
        // Sent as it came, to a web host: the outer proxy's credentials stay behind.
        request->convertedHeader = WithoutProxyCredentials(WithOneEmptyLine(header));
        return 1;
    }

    const bool viaProxy = !proxyHost.empty();
    // An outer proxy needs the absolute form to know the server; a secure request
    // reaches its server through a tunnel and takes the origin form.
    if (viaProxy && !route.secure) newLine = std::string(requestLine);
    // Cookies are kept per server, whichever hop carries the request: they never
    // go to another server behind the same outer proxy.
    auto heldCookies = [&](std::string *cookies) {
        return route.secure && cookie_get(request->session.slot, host, requestTarget, cookies) == 0;
    };
    std::string converted = std::move(newLine);
    bool cookieLineWritten = false;
    for (std::size_t offset = static_cast<std::size_t>(length);
         (length = ReadLine(header.substr(offset), &requestLine)) > 0; offset += static_cast<std::size_t>(length)) {
        std::string_view line = requestLine;
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) {
            std::string cookies;
            if (!cookieLineWritten && heldCookies(&cookies)) {
                converted.append("Cookie: ").append(cookies).append("\r\n");
                cookieLineWritten = true;
            }
            converted.append(line);
        } else if (IsFieldName(name, "Proxy-Connection")) {
            if (viaProxy)
                converted.append(line);
            else
                converted.append("Connection: ").append(value);
        } else if (IsFieldName(name, "Call-Back")) {
            // never reaches the server
        } else if (IsProxyCredentials(name)) {
            // Only for an outer proxy that reads the request itself; a tunnel's CONNECT
            // carries them, and no server sees them.
            if (viaProxy && !route.secure) converted.append(line);
        } else if (IsFieldName(name, "Cookie") && route.secure) {
            std::string cookies;
            if (heldCookies(&cookies))
                converted.append("Cookie: ").append(cookies).append("; ").append(value);
            else
                converted.append(line);
            cookieLineWritten = true;
        } else {
            converted.append(line);
        }
    }
    request->convertedHeader = std::move(converted);
    FillHostFields(&route, host, port, proxyHost, proxyPort);
    return 1;
}

int Convert_Http_Header(ClientRequest *request, std::string_view proxyHost, std::string_view proxyPort) {
    if (request->parsed.http11) {
        debug_trace("Http Spec 1.1\n");
        log_write(2, "Http Spec 1.1\n");
        request->route.persistent = true;
    }
    std::string &header = request->parsed.browserHeader;
    CutBeforePost(&header);
    MakeConvHeader(header, request, proxyHost, proxyPort);
    // A request secure only by its registration was converted as a plain one.
    if (hostslots_match(request) == 1) request->route.secure = true;
    return 0;
}
