/*
 * Rewrites a browser profile's preference text so that its manual http proxy is the saved one
 * again. Each line is matched by the preference it sets. The http, port and type lines are
 * replaced by lines built from the saved values, or removed when the saved host or port is empty.
 * Other lines are copied unchanged, and lines still missing are appended at the end.
 */
#include "prefs_restore.h"

namespace {

constexpr std::string_view kHttpPref = "network.proxy.http";
constexpr std::string_view kPortPref = "network.proxy.http_port";
constexpr std::string_view kTypePref = "network.proxy.type";
constexpr std::string_view kAgentHost = "127.0.0.1";
// What separates the words of a preference line: user_pref("name", value);
constexpr std::string_view kSeparators = " ,)(\"\r\n";

// The line's second word: the preference a user_pref line sets.
std::string_view PreferenceName(std::string_view line) {
    // Skipping separators, a word, then separators again lands on the name. In
    // user_pref("network.proxy.type", 1); the first word is user_pref.
    std::size_t at = line.find_first_not_of(kSeparators);
    if (at == line.npos) return {};
    at = line.find_first_of(kSeparators, at);
    if (at == line.npos) return {};
    at = line.find_first_not_of(kSeparators, at);
    if (at == line.npos) return {};
    return line.substr(at, line.find_first_of(kSeparators, at) - at);
}

std::string_view LineEnd(std::string_view line) {
    // Without a line end this gives an empty view. For a line of only CR and LF, npos + 1 wraps to
    // 0 and the whole line is returned.
    return line.substr(line.find_last_not_of("\r\n") + 1);
}

}  // namespace

std::string RestorePrefsText(std::string_view text, const PrefsFileSaved &saved, uint16_t agentPort) {
    int type = saved.proxyType == 1 ? 1 : 0;
    if (type == 1 && saved.proxyHost == kAgentHost && saved.proxyPort == std::to_string(agentPort)) type = 0;
    const std::string httpLine = "user_pref(\"network.proxy.http\", \"" + saved.proxyHost + "\");";
    const std::string portLine = "user_pref(\"network.proxy.http_port\", " + saved.proxyPort + ");";
    const std::string typeLine = "user_pref(\"network.proxy.type\", " + std::to_string(type) + ");";

    // New lines take the file's first line end.
    const std::size_t firstLf = text.find('\n');
    // No LF at all, or a first LF after a CR, gives CR LF; a bare first LF gives LF.
    const std::string_view newLineEnd = firstLf == text.npos || (firstLf > 0 && text[firstLf - 1] == '\r')
                                            ? std::string_view("\r\n")
                                            : std::string_view("\n");
    std::string out;
    bool httpWritten = false, portWritten = false, typeWritten = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == text.npos ? text.size() : lf + 1;
        const std::string_view line = text.substr(at, end - at);
        at = end;
        const std::string_view name = PreferenceName(line);
        if (name == kHttpPref) {
            // continue drops the line along with its line end.
            if (saved.proxyHost.empty()) continue;
            out += httpLine;
            httpWritten = true;
        } else if (name == kPortPref) {
            if (saved.proxyPort.empty()) continue;
            out += portLine;
            portWritten = true;
        } else if (name == kTypePref) {
            out += typeLine;
            typeWritten = true;
        } else {
            out += line;
            continue;
        }
        // A replaced final line without a line end takes the file's.
        out += LineEnd(line).empty() ? newLineEnd : LineEnd(line);
    }
    const auto append = [&](const std::string &line) {
        // A text whose last line lacks an LF is ended first, so the appended line starts on its
        // own.
        if (!out.empty() && out.back() != '\n') out += newLineEnd;
        out += line;
        out += newLineEnd;
    };
    if (!httpWritten && !saved.proxyHost.empty()) append(httpLine);
    if (!portWritten && !saved.proxyPort.empty()) append(portLine);
    if (!typeWritten) append(typeLine);
    return out;
}
