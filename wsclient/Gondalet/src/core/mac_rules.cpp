#include "mac_rules.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace gondalet {

std::string PickMacAddress(const std::vector<AdapterEntry> &adapters) {
    for (const auto &adapter : adapters) {
        if (adapter.address.empty() || adapter.type != 6) continue;
        std::string ip = adapter.firstIpAddress;
        std::transform(ip.begin(), ip.end(), ip.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (ip == "0.0.0.0") continue;
        std::uint8_t bytes[6] = {};
        std::copy_n(adapter.address.begin(), std::min<std::size_t>(6, adapter.address.size()), bytes);
        char text[18];
        std::snprintf(text, sizeof text, "%02x-%02x-%02x-%02x-%02x-%02x", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
        return text;
    }
    return {};
}

std::string LastBracedName(std::string_view text) {
    const auto close = text.rfind('}');
    if (close == std::string_view::npos) return {};
    const auto open = text.rfind('{', close);
    if (open == std::string_view::npos) return {};
    return std::string(text.substr(open, std::min<std::size_t>(close - open + 1, 1023)));
}

std::string UpperCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

}  // namespace gondalet
