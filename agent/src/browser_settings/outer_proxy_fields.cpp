#include "outer_proxy_fields.h"

#include <cstdlib>
#include <vector>

namespace {

bool Fits(const ProxyAddress &address) {
    return address.host.size() <= static_cast<std::size_t>(kProxyHostChars) &&
           address.port.size() <= static_cast<std::size_t>(kProxyPortChars);
}

std::string HttpEntry(const ProxyAddress &address) {
    return "http=" + address.host + ":" + address.port;
}

// Netscape's saved proxy: the agent itself when host and port name it.
bool IsAgent(const std::string &host, const std::string &port, std::string_view agentIp, uint16_t agentPort) {
    return host == agentIp && std::atoi(port.c_str()) == agentPort;
}

void OpenNetscape(int32_t type, const std::string &host, const std::string &port, std::string_view agentIp,
                  uint16_t agentPort, LanProxyFields *fields, ProxyAddress *shown) {
    if (type != 1) return;
    if (IsAgent(host, port, agentIp, agentPort)) {
        fields->use = false;
        *shown = {};
    } else {
        fields->use = true;
        *shown = {host, port};
    }
}

void SaveNetscape(const ProxyAddress &address, int32_t *type, std::string *host, std::string *port) {
    *host = address.host;
    *port = address.port;
    *type = address.host.empty() || address.port.empty() ? 0 : 1;
}

}  // namespace

ProxyAddress SplitProxyEntry(std::string_view entry) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : entry) {
        if (c == ' ' || c == '=' || c == ':') {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    ProxyAddress address;
    if (pieces.size() > 1) address.host = pieces[1];
    if (pieces.size() > 2) address.port = pieces[2];
    return address;
}

DialupProxyFields DialupProxyFieldsOf(const DialupEntry &entry) {
    if (!entry.hasHttpProxy) return {};
    return {true, SplitProxyEntry(entry.httpProxy)};
}

bool ApplyDialupProxyFields(const DialupProxyFields &fields, DialupEntry *entry) {
    if (!fields.use) {
        entry->hasHttpProxy = 0;
        return true;
    }
    if (!Fits(fields.address)) return false;
    entry->hasHttpProxy = 1;
    entry->httpProxy = HttpEntry(fields.address);
    return true;
}

LanProxyFields LanProxyFieldsOf(const SavedBrowserSettings &saved, std::string_view agentIp, uint16_t agentPort) {
    LanProxyFields fields;
    if (saved.SavedProxyEnable == 1) {
        const std::string agentEntry = "http=" + std::string(agentIp) + ":" + std::to_string(agentPort);
        if (saved.SavedProxyServer.starts_with("http=") && saved.SavedProxyServer != agentEntry) {
            fields.use = true;
            fields.ie = SplitProxyEntry(saved.SavedProxyServer);
        } else {
            fields.use = false;
            fields.ie = {};
        }
    }
    OpenNetscape(saved.Ns4ProxyType, saved.Ns4ProxyHost, saved.Ns4ProxyPort, agentIp, agentPort, &fields, &fields.ns4);
    OpenNetscape(saved.Ns6ProxyType, saved.Ns6ProxyHost, saved.Ns6ProxyPort, agentIp, agentPort, &fields, &fields.ns6);
    return fields;
}

bool ApplyLanProxyFields(const LanProxyFields &fields, SavedBrowserSettings *saved) {
    if (!fields.use) {
        saved->SavedProxyEnable = 0;
        saved->Ns4ProxyType = 0;
        saved->Ns6ProxyType = 0;
        return true;
    }
    if (!Fits(fields.ie) || !Fits(fields.ns4) || !Fits(fields.ns6)) return false;
    if (!fields.ie.host.empty() && !fields.ie.port.empty()) {
        saved->SavedProxyEnable = 1;
        saved->SavedProxyServer = HttpEntry(fields.ie);
    } else {
        saved->SavedProxyEnable = 0;
        saved->SavedProxyServer = kNeverProxy;
    }
    SaveNetscape(fields.ns4, &saved->Ns4ProxyType, &saved->Ns4ProxyHost, &saved->Ns4ProxyPort);
    SaveNetscape(fields.ns6, &saved->Ns6ProxyType, &saved->Ns6ProxyHost, &saved->Ns6ProxyPort);
    return true;
}
