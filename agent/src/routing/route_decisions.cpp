#include "route_decisions.h"

#include <vector>

#include "client_request.h"
#include "enc_deny.h"
#include "http_text.h"
#include "log.h"
#include "routing_text.h"

namespace {

constexpr std::string_view kHttpPrefix = "http://";

// "http=host:port" -> host and port; false when either piece is missing.
bool SplitProxyEntry(std::string_view entry, std::string *host, std::string *port) {
    std::vector<std::string_view> pieces = SplitPieces(entry, "=:");
    if (pieces.size() < 3) return false;
    *host = std::string(pieces[1]);
    *port = std::string(pieces[2]);
    return true;
}

bool FromInternetExplorer(const SavedBrowserSettings &saved, std::string *host, std::string *port) {
    const std::string &server = saved.SavedProxyServer;
    if (server.empty() || !server.starts_with("http=") || saved.SavedProxyEnable != 1 ||
        server == saved.AgentProxyString)
        return false;
    return SplitProxyEntry(server, host, port);
}

bool FromNetscape(int32_t type, const std::string &proxyHost, const std::string &proxyPort,
                  const SavedBrowserSettings &saved, std::string *host, std::string *port) {
    if (type != 1 || proxyHost.empty() || proxyPort.empty()) return false;
    if ("http=" + proxyHost + ":" + proxyPort == saved.AgentProxyString) return false;
    *host = proxyHost;
    *port = proxyPort;
    return true;
}

bool FromDialupEntry(int32_t index, const SavedBrowserSettings &saved, std::string *host, std::string *port) {
    if (index < 0 || static_cast<std::size_t>(index) >= saved.DialupEntries.size()) return false;
    const DialupEntry &entry = saved.DialupEntries[static_cast<std::size_t>(index)];
    if (!entry.hasHttpProxy || entry.httpProxy == saved.AgentProxyString) return false;
    return SplitProxyEntry(entry.httpProxy, host, port);
}

// "host:port" with both pieces present and a decimal port.
bool SplitHostPort(std::string_view text, std::string *host, std::string *port) {
    std::size_t colon = text.find(':');
    if (colon == 0 || colon == text.npos || colon + 1 == text.size()) return false;
    std::string_view portText = text.substr(colon + 1);
    if (Is_Number(portText) != 1) return false;
    *host = std::string(text.substr(0, colon));
    *port = std::string(portText);
    return true;
}

}  // namespace

int MarkSecureRequest(std::string_view requestLine, ClientRequest *request, std::string_view sslPort) {
    std::vector<std::string_view> pieces = SplitPieces(requestLine, " \r\n");
    if (pieces.size() < 2 || pieces[1].size() <= kHttpPrefix.size()) return -1;
    std::string_view rest = pieces[1].substr(kHttpPrefix.size());
    std::string_view hostPart = rest.substr(0, rest.find('/'));
    if (hostPart.empty()) return -1;
    // Without a secure port setting there is no marker to find.
    const std::string marker = ":" + std::string(sslPort);
    request->route.secure = !sslPort.empty() && hostPart.find(marker) != hostPart.npos;
    return 0;
}

int Is_OutProxyUse(const ClientRequest &request, const SavedBrowserSettings &saved, std::string *host,
                   std::string *port) {
    bool used;
    const ParsedRequest &parsed = request.parsed;
    if (parsed.lan) {
        switch (parsed.browserKind) {
        case BrowserKind::InternetExplorer:
            used = FromInternetExplorer(saved, host, port);
            break;
        case BrowserKind::Netscape4:
            used = FromNetscape(saved.Ns4ProxyType, saved.Ns4ProxyHost, saved.Ns4ProxyPort, saved, host, port);
            break;
        default:
            used = FromNetscape(saved.Ns6ProxyType, saved.Ns6ProxyHost, saved.Ns6ProxyPort, saved, host, port);
            break;
        }
    } else {
        used = FromDialupEntry(parsed.dialupEntry, saved, host, port);
    }
    return used ? 1 : 0;
}

int ParseAutoConfigAnswer(std::string_view answer, std::string *host, std::string *port) {
    // The answer is a list of "DIRECT" and "PROXY host:port" entries separated by
    // ";", best first; entries of other kinds (SOCKS ...) cannot be used here.
    for (std::string_view entry : SplitPieces(answer, ";")) {
        entry = TrimBlanks(entry);
        if (entry.size() == 6 && StartsWithNoCase(entry, "DIRECT")) return 2;
        std::size_t blank = entry.find_first_of(" \t");
        if (blank == entry.npos) continue;
        std::string_view kind = entry.substr(0, blank);
        if (kind.size() != 5 || !StartsWithNoCase(kind, "PROXY")) continue;
        if (SplitHostPort(TrimBlanks(entry.substr(blank)), host, port)) return 0;
    }
    return -1;
}

int ConsultAutoConfig(const ClientRequest &request, AutoConfigLookup lookup, std::string *host, std::string *port) {
    std::string answer = lookup ? lookup(request.parsed.requestUrl, request.route.connectHost) : std::string();
    if (answer.empty()) return -1;
    debug_trace("AutoConf check method = %s\n", answer.c_str());
    int result = ParseAutoConfigAnswer(answer, host, port);
    if (result == -1) debug_trace("Undefined format in AutoProxy\n");
    return result;
}

void ApplyEncryptBypass(ClientRequest *request) {
    Route &route = request->route;
    if (!route.bypass) return;
    route.secure = false;
    std::string webHost;
    int32_t webPort = 0;
    if (enc_deny_lookup(route.connectHost, &webHost, &webPort) != 0) return;
    debug_trace("Encrypt Bypassing !!!");
    route.connectHost = std::move(webHost);
    route.connectPort = std::to_string(webPort);
}
