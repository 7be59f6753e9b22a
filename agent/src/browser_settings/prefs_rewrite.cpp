#include "prefs_rewrite.h"

#include <algorithm>
#include <charconv>

#include "user_pref_line.h"

namespace {

constexpr std::string_view kHttpPref = "network.proxy.http";
constexpr std::string_view kPortPref = "network.proxy.http_port";
constexpr std::string_view kTypePref = "network.proxy.type";
constexpr std::string_view kAutoConfigPref = "network.proxy.autoconfig_url";
constexpr std::string_view kAgentHost = "127.0.0.1";

bool IsInstall(PrefsMode mode) {
    return mode == PrefsMode::Install || mode == PrefsMode::Install6;
}

bool IsNetscape4(PrefsMode mode) {
    return mode == PrefsMode::Install || mode == PrefsMode::Close4;
}

int32_t TypeNumber(std::string_view value) {
    int32_t number = 0;
    std::from_chars(value.data(), value.data() + value.size(), number);
    return number;
}

std::string HttpLine(std::string_view host) {
    return "user_pref(\"network.proxy.http\", \"" + std::string(host) + "\");";
}
std::string PortLine(std::string_view port) {
    return "user_pref(\"network.proxy.http_port\", " + std::string(port) + ");";
}
std::string TypeLine(int32_t type) {
    return "user_pref(\"network.proxy.type\", " + std::to_string(type) + ");";
}
std::string AutoConfigLine(std::string_view url) {
    return "user_pref(\"network.proxy.autoconfig_url\", \"" + std::string(url) + "\");";
}

// The file's lines with their own line ends; new lines take the file's first line end.
class PrefsWriter {
public:
    explicit PrefsWriter(std::string_view text) {
        std::size_t lf = text.find('\n');
        if (lf != text.npos && lf > 0 && text[lf - 1] == '\r')
            lineEnd_ = "\r\n";
        else if (lf != text.npos)
            lineEnd_ = "\n";
    }
    void Copy(std::string_view line) { out_ += line; }
    // A line in place of one read, with that line's end.
    void Replace(std::string_view oldLine, const std::string &line) {
        out_ += line;
        out_ += oldLine.substr(oldLine.find_last_not_of("\r\n") + 1);
    }
    void Append(const std::string &line) {
        if (!out_.empty() && out_.back() != '\n') out_ += lineEnd_;
        out_ += line;
        out_ += lineEnd_;
    }
    std::string Take() { return std::move(out_); }

private:
    std::string out_;
    std::string lineEnd_ = "\r\n";
};

template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t lf = text.find('\n', at);
        std::size_t end = lf == text.npos ? text.size() : lf + 1;
        visit(text.substr(at, end - at));
        at = end;
    }
}

// The type written back: a saved setting that was the agent itself becomes direct, or
// auto-config when the file named a script.
int32_t ClosingType(PrefsFileSaved *file, std::string_view agentPort) {
    if (file->proxyType == 1 && file->proxyHost == kAgentHost && file->proxyPort == agentPort)
        file->proxyType = file->autoConfigUrl.empty() ? 0 : 2;
    return file->proxyType;
}

struct Written {
    bool http = false;
    bool port = false;
    bool type = false;
};

std::string Install(std::string_view text, std::string_view agentPort, bool keepSaved, PrefsFileSaved *file,
                    bool *namedAutoConfig) {
    PrefsWriter out(text);
    Written written;
    ForEachLine(text, [&](std::string_view line) {
        const std::optional<UserPref> pref = ReadUserPref(line);
        if (!pref) return out.Copy(line);
        if (pref->name == kHttpPref) {
            if (!keepSaved) file->proxyHost = std::string(pref->value);
            out.Replace(line, HttpLine(kAgentHost));
            written.http = true;
        } else if (pref->name == kPortPref) {
            if (!keepSaved) file->proxyPort = std::string(pref->value);
            out.Replace(line, PortLine(agentPort));
            written.port = true;
        } else if (pref->name == kTypePref) {
            if (!keepSaved) file->proxyType = TypeNumber(pref->value);
            out.Replace(line, TypeLine(1));
            written.type = true;
        } else if (pref->name == kAutoConfigPref) {
            file->autoConfigUrl = std::string(pref->value);
            *namedAutoConfig = true;
        } else {
            out.Copy(line);
        }
    });
    if (!written.http) out.Append(HttpLine(kAgentHost));
    if (!written.port) out.Append(PortLine(agentPort));
    if (!written.type) out.Append(TypeLine(1));
    return out.Take();
}

std::string Close(std::string_view text, std::string_view agentPort, PrefsFileSaved *file, bool *namedAutoConfig) {
    PrefsWriter out(text);
    Written written;
    ForEachLine(text, [&](std::string_view line) {
        const std::optional<UserPref> pref = ReadUserPref(line);
        if (!pref) return out.Copy(line);
        if (pref->name == kHttpPref) {
            if (file->proxyHost.empty()) return;
            out.Replace(line, HttpLine(file->proxyHost));
            written.http = true;
        } else if (pref->name == kPortPref) {
            if (file->proxyPort.empty()) return;
            out.Replace(line, PortLine(file->proxyPort));
            written.port = true;
        } else if (pref->name == kTypePref) {
            if (file->proxyType == -1) return;
            out.Replace(line, TypeLine(ClosingType(file, agentPort)));
            written.type = true;
        } else if (pref->name == kAutoConfigPref) {
            file->autoConfigUrl = std::string(pref->value);
            *namedAutoConfig = true;
        } else {
            out.Copy(line);
        }
    });
    if (!file->autoConfigUrl.empty()) {
        out.Append(AutoConfigLine(file->autoConfigUrl));
        if (!written.type) {
            file->proxyType = 2;
            out.Append(TypeLine(2));
        }
        return out.Take();
    }
    if (!written.http && !file->proxyHost.empty()) out.Append(HttpLine(file->proxyHost));
    if (!written.port && !file->proxyPort.empty()) out.Append(PortLine(file->proxyPort));
    if (!written.type && file->proxyType != -1) out.Append(TypeLine(ClosingType(file, agentPort)));
    return out.Take();
}

// The file still holds the agent's host and port.
bool HoldsAgentValues(std::string_view text, std::string_view agentPort) {
    bool host = false;
    bool port = false;
    ForEachLine(text, [&](std::string_view line) {
        const std::optional<UserPref> pref = ReadUserPref(line);
        if (pref && pref->name == kHttpPref) host = pref->value == kAgentHost;
        if (pref && pref->name == kPortPref) port = pref->value == agentPort;
    });
    return host && port;
}

}  // namespace

std::optional<PrefsMode> PrefsModeFromText(std::string_view mode) {
    if (mode == "INSTALL") return PrefsMode::Install;
    if (mode == "INSTALL6") return PrefsMode::Install6;
    if (mode == "CLOSE4") return PrefsMode::Close4;
    if (mode == "CLOSE6") return PrefsMode::Close6;
    return std::nullopt;
}

std::string RewritePrefsText(std::string_view text, PrefsMode mode, std::string_view agentPort, bool keepSaved,
                             PrefsFileSaved *file, bool *namedAutoConfig) {
    if (IsInstall(mode)) return Install(text, agentPort, keepSaved, file, namedAutoConfig);
    return Close(text, agentPort, file, namedAutoConfig);
}

std::optional<std::string> RewritePrefs(SavedBrowserSettings *saved, std::string_view path, std::string_view text,
                                        PrefsMode mode, uint16_t agentPort) {
    const std::string port = std::to_string(agentPort);
    auto known = std::find_if(saved->prefsFiles.begin(), saved->prefsFiles.end(),
                              [&](const PrefsFileSaved &file) { return file.path == path; });
    bool namedAutoConfig = false;
    if (!IsInstall(mode)) {
        if (known == saved->prefsFiles.end() || !known->installed) return std::nullopt;
        return RewritePrefsText(text, mode, port, false, &*known, &namedAutoConfig);
    }

    if (known == saved->prefsFiles.end()) {
        PrefsFileSaved fresh;
        fresh.path = std::string(path);
        saved->prefsFiles.push_back(std::move(fresh));
        known = saved->prefsFiles.end() - 1;
    }
    PrefsFileSaved &file = *known;
    const bool keepSaved = file.installed && HoldsAgentValues(text, port);
    if (!keepSaved) {
        // Saved anew; an address taken out by an earlier pass is no longer in the file.
        PrefsFileSaved fresh;
        fresh.path = file.path;
        fresh.autoConfigUrl = file.autoConfigUrl;
        file = std::move(fresh);
    }
    std::string rewritten = RewritePrefsText(text, mode, port, keepSaved, &file, &namedAutoConfig);
    file.installed = true;

    if (namedAutoConfig) {
        saved->NsAutoConfigURL = file.autoConfigUrl;
        saved->AutoConfigInUse = 1;
    }
    if (IsNetscape4(mode)) {
        saved->Ns4ProxyType = file.proxyType;
        saved->Ns4ProxyHost = file.proxyHost;
        saved->Ns4ProxyPort = file.proxyPort;
    } else {
        saved->Ns6ProxyType = file.proxyType;
        saved->Ns6ProxyHost = file.proxyHost;
        saved->Ns6ProxyPort = file.proxyPort;
    }
    return rewritten;
}
