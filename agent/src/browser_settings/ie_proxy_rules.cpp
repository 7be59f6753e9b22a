#include "ie_proxy_rules.h"

#include <charconv>
#include <vector>

namespace {

std::vector<std::string_view> SplitEntries(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> entries;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of(separators, at);
        if (end == text.npos) end = text.size();
        if (end > at) entries.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

// The scheme of "scheme=host:port"; empty for a bare "host:port".
std::string_view SchemeOf(std::string_view entry) {
    std::size_t equals = entry.find('=');
    return equals == entry.npos ? std::string_view() : entry.substr(0, equals);
}

// "https=host:port" -> the outer proxy of secure requests, when host and port are there.
void SaveOuterHttpsProxy(std::string_view entry, SavedBrowserSettings *saved) {
    std::string_view address = entry.substr(entry.find('=') + 1);
    std::size_t colon = address.find(':');
    if (colon == 0 || colon == address.npos) return;
    std::string_view portText = address.substr(colon + 1);
    int32_t port = 0;
    auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (error != std::errc() || port <= 0 || port > 65535) return;
    saved->OuterHttpsProxyHost = std::string(address.substr(0, colon));
    saved->OuterHttpsProxyPort = port;
}

// The entry restore replaces: the last http entry. Its scheme is matched whole, so that
// a bare proxy whose host name begins with "http" is never taken for it.
std::optional<std::size_t> FindHttpEntry(const std::vector<std::string_view> &entries) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (SchemeOf(entries[i]) == "http") found = i;
    }
    return found;
}

}  // namespace

IeTakeOver PlanIeProxyTakeOver(const IeProxyValues &found, bool scriptFetched, SavedBrowserSettings *saved,
                               IeProxyWrites *writes) {
    *writes = IeProxyWrites{};
    if (!found.ProxyEnable) {
        saved->SavedProxyEnable = 0;
        return IeTakeOver::ProxyEnableUnreadable;
    }
    IeProxyWrites planned;
    if (found.AutoConfigURL && !found.AutoConfigURL->empty()) {
        if (scriptFetched) {
            saved->SavedAutoConfigURL = *found.AutoConfigURL;
            planned.AutoConfigURL = "";
            saved->AutoConfigInUse = 1;
        } else {
            saved->AutoConfigInUse = 0;
        }
    }
    saved->SavedProxyEnable = static_cast<int32_t>(*found.ProxyEnable);
    saved->ProxyServerAbsent = !found.ProxyServer;
    if (*found.ProxyEnable == 0) {
        if (found.ProxyServer) saved->SavedProxyServer = *found.ProxyServer;
        planned.ProxyEnable = 1;
        planned.proxyEnableRequired = true;
        planned.ProxyServer = saved->AgentProxyString;
    } else {
        if (found.ProxyOverride) {
            // No address may bypass the agent while it runs.
            saved->SavedProxyOverride = *found.ProxyOverride;
            saved->HadProxyOverride = 1;
            planned.deleteProxyOverride = true;
        }
        if (found.ProxyServer) {
            planned.ProxyServer = MergeIeProxyServer(*found.ProxyServer, saved);
        } else {
            saved->SavedProxyServer = kNeverProxy;
            saved->SavedProxyEnable = 0;
            planned.ProxyServer = saved->AgentProxyString;
        }
        planned.ProxyEnable = 1;
    }
    *writes = std::move(planned);
    return IeTakeOver::Planned;
}

std::string MergeIeProxyServer(std::string_view current, SavedBrowserSettings *saved) {
    const std::vector<std::string_view> entries = SplitEntries(current, ";\r\n");
    const std::string &agent = saved->AgentProxyString;
    std::optional<std::size_t> http;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string_view scheme = SchemeOf(entries[i]);
        if (scheme == "http" && !http) http = i;
        // An https entry anywhere in the list names the user's proxy for secure requests.
        if (scheme == "https") SaveOuterHttpsProxy(entries[i], saved);
    }

    if (entries.empty()) {
        // An empty list: the agent's entry alone, and an empty entry to give back.
        saved->SavedProxyServer.clear();
        return agent;
    }
    if (entries.size() == 1 && SchemeOf(entries[0]).empty()) {
        // One proxy for every protocol: it keeps them all but http.
        const std::string bare(entries[0]);
        saved->BareProxy = 1;
        saved->BareProxyText = bare;
        saved->SavedProxyServer = "http=" + bare;
        return "ftp=" + bare + ";gopher=" + bare + ";" + agent + ";https=" + bare;
    }
    if (entries.size() == 1) {
        if (http) {
            saved->SavedProxyServer = std::string(entries[0]);
            return agent;
        }
        // A single proxy of another protocol is left alone: nothing goes to the agent.
        saved->SavedProxyServer = kNeverProxy;
        return std::string(entries[0]);
    }
    if (!http) {
        saved->SavedProxyServer = kNeverProxy;
        return agent + ";" + std::string(current);
    }
    // The agent's entry takes the http entry's place, so the list comes back in its order.
    saved->SavedProxyServer = std::string(entries[*http]);
    std::string merged;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) merged += ';';
        merged += i == *http ? std::string_view(agent) : entries[i];
    }
    return merged;
}

IeProxyWrites PlanIeProxyRestore(const SavedBrowserSettings &saved,
                                 const std::optional<std::string> &currentProxyServer) {
    IeProxyWrites writes;
    int32_t enable = saved.SavedProxyEnable;
    if (enable == 1) {
        // The user's proxy was the agent itself, left by an earlier run: off.
        if (saved.SavedProxyServer == saved.AgentProxyString) enable = 0;
        if (!saved.OuterHttpsProxyHost.empty()) enable = 1;
    }
    // A removed ProxyOverride comes back whatever happened to the proxy in between.
    if (saved.HadProxyOverride) writes.ProxyOverride = saved.SavedProxyOverride;
    // Only an address the agent took over (and emptied) is written back.
    if (!saved.SavedAutoConfigURL.empty()) writes.AutoConfigURL = saved.SavedAutoConfigURL;
    writes.ProxyEnable = static_cast<uint32_t>(enable);
    if (!currentProxyServer) return writes;

    const std::vector<std::string_view> entries = SplitEntries(*currentProxyServer, ";");
    const bool never = saved.SavedProxyServer == kNeverProxy;
    const std::optional<std::size_t> http = FindHttpEntry(entries);
    if (!http) {
        // Without the agent's entry there is nothing to take out. A list the agent left
        // as it was (a single entry of another protocol) keeps its proxy on.
        if (!never) writes.ProxyEnable = 0;
        return writes;
    }
    std::string list;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == *http) {
            if (never) continue;
            list += saved.SavedProxyServer;
        } else {
            list += entries[i];
        }
        list += ';';
        ++kept;
    }
    if (kept == 0) {
        writes.ProxyEnable = 0;
        // The agent's entry was all there was, in a value that did not exist before.
        writes.deleteProxyServer = saved.ProxyServerAbsent;
        return writes;
    }
    list.pop_back();
    writes.ProxyServer = saved.BareProxy ? saved.BareProxyText : list;
    if (saved.ProxyServerAbsent && writes.ProxyServer->empty()) {
        // What was absent stays absent rather than coming back as an empty text.
        writes.ProxyServer.reset();
        writes.deleteProxyServer = true;
    }
    return writes;
}
