#include "ie_restore.h"

#include <string_view>
#include <vector>

namespace {

std::vector<std::string_view> SplitAtSemicolons(std::string_view list) {
    std::vector<std::string_view> entries;
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find(';', at);
        if (end == list.npos) end = list.size();
        if (end > at) entries.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return entries;
}

// The entry the agent's own took the place of: the last one for http, not https.
std::optional<std::size_t> LastHttpEntry(const std::vector<std::string_view> &entries) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].starts_with("http") && !entries[i].starts_with("https")) found = i;
    }
    return found;
}

}  // namespace

IeProxyWrites PlanTorvickIeRestore(const SavedBrowserSettings &saved,
                                   const std::optional<std::string> &currentProxyServer) {
    IeProxyWrites writes;
    uint32_t enable = saved.SavedProxyEnable == 1 ? 1 : 0;
    // The entry saved was the agent itself, left by an earlier run: no proxy to go back to.
    if (enable == 1 && saved.SavedProxyServer == saved.AgentProxyString) enable = 0;
    if (!saved.SavedAutoConfigURL.empty()) writes.AutoConfigURL = saved.SavedAutoConfigURL;
    if (saved.HadProxyOverride) writes.ProxyOverride = saved.SavedProxyOverride;
    if (!currentProxyServer) return writes;

    const std::vector<std::string_view> entries = SplitAtSemicolons(*currentProxyServer);
    const std::optional<std::size_t> http = LastHttpEntry(entries);
    std::string list;
    if (http) {
        const bool drop = saved.SavedProxyServer == kNeverProxy;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i != *http) {
                list += entries[i];
                list += ';';
            } else if (!drop) {
                list += saved.SavedProxyServer;  // an empty entry leaves an empty item
                list += ';';
            }
        }
    }
    if (list.empty()) {
        // Nothing of the agent's to take out, or nothing left: the proxy goes off and the
        // list found stays as it is.
        writes.ProxyEnable = 0;
        return writes;
    }
    list.pop_back();
    writes.ProxyEnable = enable;
    writes.ProxyServer = std::move(list);
    return writes;
}
