/*
 * Matches a page address against the configured site list. UrlHost lower-cases the address and
 * cuts it down to its host, and IsAllowedSite walks the ';'-separated entries, trimming each and
 * comparing it with HostMatches. Both sides are lower-cased, so case never matters, and an address
 * without an http or https host matches nothing.
 */
#include "script_sites.h"

#include <algorithm>
#include <cctype>

namespace browser {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // Going through unsigned char keeps bytes above 127 from reaching tolower as negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

bool HostMatches(const std::string &host, std::string_view entry) {
    const std::string pattern = Lower(entry);
    if (pattern.starts_with("*.")) {
        const std::string_view suffix = std::string_view(pattern).substr(1);  // ".example.com"
        // The suffix keeps its leading dot, so "*.claims.example" matches "a.claims.example" but
        // not "claims.example" (not longer than the suffix) and not "evilclaims.example".
        return host.size() > suffix.size() && host.ends_with(suffix);
    }
    return host == pattern;
}

}  // namespace

std::string UrlHost(std::string_view url) {
    const std::string lower = Lower(url);
    std::string_view rest;
    if (lower.starts_with("http://"))
        rest = std::string_view(lower).substr(7);
    else if (lower.starts_with("https://"))
        rest = std::string_view(lower).substr(8);
    else
        return {};
    rest = rest.substr(0, rest.find_first_of("/?#\\"));
    // Userinfo is stripped before the port is cut, so the ':' in "user:pw@" is never taken for a
    // port separator.
    if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with("[")) return {};  // no IPv6 literals among the suite's sites
    rest = rest.substr(0, rest.find(':'));
    return std::string(rest);
}

bool IsAllowedSite(std::string_view url, std::string_view sites) {
    const std::string host = UrlHost(url);
    if (host.empty()) return false;
    while (!sites.empty()) {
        const auto end = sites.find(';');
        const std::string_view entry = Trim(sites.substr(0, end));
        // Blank entries, such as the one after a trailing ';', are skipped.
        if (!entry.empty() && HostMatches(host, entry)) return true;
        if (end == std::string_view::npos) break;
        sites.remove_prefix(end + 1);
    }
    return false;
}

}  // namespace browser
