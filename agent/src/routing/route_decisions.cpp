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

AutoConfigRoute ParseAutoConfigAnswer(std::string_view answer, std::string *host, std::string *port) {
    if (EqualNoCase(answer, "DIRECT")) return AutoConfigRoute::Direct;
    // Nothing shorter holds a "PROXY " entry with a host and port worth trying.
    constexpr std::size_t kShortest = 15;
    if (answer.size() < kShortest) return AutoConfigRoute::Unusable;
    // The entry after the last blank, past the first entry's five-letter kind.
    std::string_view proxy = answer.substr(5);
    std::size_t blank = proxy.rfind(' ');
    if (blank != proxy.npos) proxy.remove_prefix(blank + 1);
    // A fallback to DIRECT at the end lets the request go direct.
    if (EqualNoCase(proxy, "DIRECT")) return AutoConfigRoute::Direct;
    std::vector<std::string_view> pieces = SplitPieces(proxy, ":");
    if (pieces.size() < 2) return AutoConfigRoute::Unusable;
    *host = std::string(pieces[0]);
    *port = std::string(pieces[1]);
    return AutoConfigRoute::Proxy;
}

int ConsultAutoConfig(const ClientRequest &request, AutoConfigLookup lookup, std::string *host, std::string *port) {
    std::string answer = lookup ? lookup(request.parsed.requestUrl, request.route.connectHost) : std::string();
    if (answer.empty()) return -1;
    debug_trace("AutoConf check method = %s\n", answer.c_str());
    switch (ParseAutoConfigAnswer(answer, host, port)) {
    case AutoConfigRoute::Direct:
        return 2;
    case AutoConfigRoute::Proxy:
        return 0;
    case AutoConfigRoute::Unusable:
        break;
    }
    debug_trace("Undefined format in AutoProxy\n");
    return -1;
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
