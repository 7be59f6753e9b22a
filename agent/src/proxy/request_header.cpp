#include "request_header.h"

#include <string>

#include "client_request.h"
#include "http_text.h"

namespace {

// Calls visit(name, value, line) for each header line after the first that has a colon.
template <typename Visit>
void ForEachField(std::string_view header, std::size_t offset, Visit visit) {
    std::string_view line;
    for (int length; (length = ReadLine(header.substr(offset), &line)) > 0;
         offset += static_cast<std::size_t>(length)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') == 0)
            visit(name, value, line);
        else
            visit(std::string_view{}, std::string_view{}, line);
    }
}

void NoteUserAgent(std::string_view value, ParsedRequest *request) {
    request->unknownAgent = false;
    if (ContainsText(value, "MSIE")) {
        request->browserKind = BrowserKind::InternetExplorer;
    } else if (ContainsText(value, "Mozilla/4")) {
        request->browserKind = BrowserKind::Netscape4;
    } else if (ContainsText(value, "Mozilla/5")) {
        request->browserKind = BrowserKind::Mozilla;
    } else {
        request->browserKind = BrowserKind::InternetExplorer;
        request->unknownAgent = true;
    }
}

}  // namespace

int Get_Http_Header_Info(std::string_view header, ClientRequest *request) {
    ParsedRequest &parsed = request->parsed;
    parsed.bodyLength = -1;
    std::string_view first;
    int firstLength = ReadLine(header, &first);
    if (firstLength <= 0) return 1;
    parsed.http11 = Is_Http11(first) == 1;
    parsed.head = IsHeadRequest(first);
    ForEachField(header, static_cast<std::size_t>(firstLength),
                 [&](std::string_view name, std::string_view value, std::string_view) {
                     if (name.empty()) return;
                     if (StartsWithNoCase(name, "Content-Type")) {
                         if (ContainsText(value, "xml")) parsed.soap = true;
                     } else if (StartsWithNoCase(name, "Content-Length")) {
                         parsed.bodyLength = ReadDecimal(value);
                     } else if (StartsWithNoCase(name, "AppPID")) {
                         request->session.owner = static_cast<int32_t>(ReadDecimal(value));
                     } else if (StartsWithNoCase(name, "User-Agent")) {
                         NoteUserAgent(value, &parsed);
                     } else if (StartsWithNoCase(name, "Proxy-Connection")) {
                         parsed.keepAlive = StartsWithNoCase(value, "keep-alive");
                     }
                 });
    return 1;
}

int MakeConvHeader(std::string_view header, ClientRequest *request, std::string_view proxyHost,
                   std::string_view proxyPort) {
    std::string host, port;
    std::string_view requestLine;
    int firstLength = ReadLine(header, &requestLine);
    std::string converted;
    if (firstLength > 0) {
        std::string newLine;
        if (Parse_Request_URI(requestLine, &newLine, &host, &port, nullptr) == 1) {
            converted = std::move(newLine);
        } else {
            converted = std::string(requestLine);
        }
        bool viaProxy = !proxyHost.empty();
        ForEachField(header, static_cast<std::size_t>(firstLength),
                     [&](std::string_view name, std::string_view value, std::string_view line) {
                         if (!name.empty() && StartsWithNoCase(name, "Proxy-Connection") && !viaProxy) {
                             converted.append("Connection: ").append(value);
                         } else if (!name.empty() && StartsWithNoCase(name, "Call-Back")) {
                             // left out
                         } else {
                             converted.append(line);
                         }
                     });
    }
    request->convertedHeader = std::move(converted);
    Route &route = request->route;
    if (!proxyHost.empty()) {
        route.connectHost = std::string(proxyHost);
        route.connectPort = std::string(proxyPort);
        if (route.secure) {
            route.originHost = host;
            route.originPort = port;
        }
    } else {
        route.connectHost = route.originHost = host;
        route.connectPort = route.originPort = port;
    }
    return 1;
}

int Convert_Http_Header(ClientRequest *request, std::string_view proxyHost, std::string_view proxyPort) {
    if (request->parsed.http11) request->route.persistent = true;
    // Some clients leave the bytes of an earlier body in front of a POST.
    std::string &header = request->parsed.browserHeader;
    if (!StartsWithNoCase(header, "POST") && !StartsWithNoCase(header, "GET")) {
        std::size_t post = header.find("POST ");
        if (post != std::string::npos) header.erase(0, post);
    }
    MakeConvHeader(request->parsed.browserHeader, request, proxyHost, proxyPort);
    return 0;
}
