/*
 * Turns the decoded connect.db fields into the values Torvick writes back. Each text field is
 * checked against its field size and for control characters, and a field that fails counts as
 * nothing saved. The agent's own proxy string is read first, because its address decides which
 * Netscape proxies are the agent's and are dropped, and its port is passed on for the prefs
 * rewrite. Internet Explorer's values, the ProxyOverride text and the dial-up records go into one
 * SavedBrowserSettings, and the two Netscape proxies each go into their own PrefsFileSaved.
 */
#include "restore_plan.h"

#include <algorithm>
#include <charconv>

namespace {

// The limits are the sizes of the record fields themselves, and the agent's proxy and both
// Netscape proxy fields are measured against the ieProxy field's size.
constexpr std::size_t kTextFieldSize = sizeof(SavedSettingsFileHeader::ieProxy);
constexpr std::size_t kAutoConfigFieldSize = sizeof(SavedSettingsFileHeader::autoConfigUrl);
constexpr std::size_t kRecordNameSize = sizeof(SavedConnectionRecord::name);
// ProxyOverride is written by the agent from a copy-data block of 4,096 bytes.
constexpr std::size_t kMaxOverrideChars = 4095;
// The agent's proxy string is read as this prefix followed by an address; any other form gives no
// agent address and an agent port of 0.
constexpr std::string_view kAgentProxyPrefix = "http=";

// Bytes 0x00 to 0x1F and DEL count as control characters, while bytes from 0x80 up pass.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// A text field's value, or "NULL" when it filled its whole field (no terminator) or
// holds line breaks or other control characters, which no saved setting has.
std::string FieldText(const std::string &text, std::size_t fieldSize) {
    if (text.size() >= fieldSize || HasControlCharacter(text)) return kNothingSaved;
    return text;
}

// Only 1 to 5 digits with nothing after them, up to 65535: "8080" and "00080" pass, while "",
// "8080x", "000080" and "70000" fail.
bool IsDecimalPort(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port <= 65535 && text.size() <= 5;
}

// A host written between the quotes of a prefs.js line.
bool IsPlainHost(std::string_view host) {
    return !host.empty() && host.find_first_of("\"\\ ") == std::string_view::npos;
}

uint16_t PortOf(std::string_view address) {
    const std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return 0;
    const std::string_view port = address.substr(colon + 1);
    if (!IsDecimalPort(port)) return 0;
    unsigned number = 0;
    std::from_chars(port.data(), port.data() + port.size(), number);
    return static_cast<uint16_t>(number);
}

// The saved text is kept up to its first NUL, or whole when it has none. Text that is too long or
// holds control characters is not restored at all, so HadProxyOverride stays unset.
std::optional<std::string> OverrideText(const std::optional<std::string> &saved) {
    if (!saved) return std::nullopt;
    const std::string text = saved->substr(0, saved->find('\0'));
    if (text.size() > kMaxOverrideChars || HasControlCharacter(text)) return std::nullopt;
    return text;
}

}  // namespace

PrefsFileSaved NetscapeProxyToRestore(std::string_view field, std::string_view agentAddress) {
    PrefsFileSaved file;
    file.proxyType = 0;
    // This test comes before any parsing, so only a field equal to the agent's address character
    // for character is dropped.
    if (field == kNothingSaved || field == agentAddress) return file;
    // The first colon splits host from port: "proxy:8080" gives host "proxy" and port "8080",
    // while "a:b:8080" leaves "b:8080" as the port, which is refused.
    const std::size_t colon = field.find(':');
    if (colon == std::string_view::npos) return file;
    const std::string_view host = field.substr(0, colon);
    std::string_view port = field.substr(colon + 1);
    if (port.starts_with(' ')) port.remove_prefix(1);
    if (!IsPlainHost(host) || !IsDecimalPort(port)) return file;
    file.proxyType = 1;
    file.proxyHost = std::string(host);
    file.proxyPort = std::string(port);
    return file;
}

// Only the first character is taken as the drive: "C:\WINDOWS" gives "C:\Program
// Files\Netscape\Users50".
std::string Netscape6RootOnWindowsDrive(std::string_view windowsDir) {
    if (windowsDir.empty()) return {};
    return std::string(1, windowsDir[0]) + ":\\Program Files\\Netscape\\Users50";
}

TorvickRestore PlanTorvickRestore(const SavedSettingsFileContents &file,
                                  const std::optional<std::string> &savedOverride) {
    TorvickRestore restore;
    SavedBrowserSettings &saved = restore.saved;

    std::string agentProxy = FieldText(file.agentProxy, kTextFieldSize);
    // A missing agent proxy becomes empty rather than "NULL", so AgentProxyString never carries
    // the placeholder.
    if (agentProxy == kNothingSaved) agentProxy.clear();
    saved.AgentProxyString = agentProxy;
    const std::string_view agentAddress = std::string_view(agentProxy).starts_with(kAgentProxyPrefix)
                                              ? std::string_view(agentProxy).substr(kAgentProxyPrefix.size())
                                              : std::string_view();
    restore.agentPort = PortOf(agentAddress);

    const std::string ieProxy = FieldText(file.ieProxy, kTextFieldSize);
    // A saved Internet Explorer proxy sets ProxyEnable to 1; with none saved, ProxyEnable is 0 and
    // the server is empty.
    saved.SavedProxyEnable = ieProxy == kNothingSaved ? 0 : 1;
    saved.SavedProxyServer = ieProxy == kNothingSaved ? std::string() : ieProxy;

    const std::string autoConfig = FieldText(file.autoConfigUrl, kAutoConfigFieldSize);
    if (autoConfig != kNothingSaved) saved.SavedAutoConfigURL = autoConfig;

    if (std::optional<std::string> text = OverrideText(savedOverride)) {
        saved.HadProxyOverride = 1;
        saved.SavedProxyOverride = std::move(*text);
    }

    // Both Netscape fields are tested against the same agent address.
    restore.netscape4 = NetscapeProxyToRestore(FieldText(file.ns4Proxy, kTextFieldSize), agentAddress);
    restore.netscape6 = NetscapeProxyToRestore(FieldText(file.ns6Proxy, kTextFieldSize), agentAddress);

    for (const DialupEntry &record : file.connections) {
        // Only records that pass the checks below count toward kMaxDialupEntries, and records
        // after the cap are not read.
        if (saved.DialupEntries.size() == kMaxDialupEntries) break;
        // A name without its terminator would name another value. A length of zero (or
        // below, read as zero) gives back the empty value the agent found.
        if (record.name.empty() || record.name.size() >= kRecordNameSize || HasControlCharacter(record.name)) continue;
        // Only the name and the saved data come from the file; the two members after them start at
        // 0 and empty.
        saved.DialupEntries.push_back(DialupEntry{record.name, record.savedData, 0, {}});
    }
    return restore;
}
