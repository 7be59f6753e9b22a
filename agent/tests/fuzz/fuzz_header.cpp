// libFuzzer target: whole request headers from a browser through the checks of its field
// lines and its body framing, and through the routing stage as the request loop runs it
// (host from the request line, header analysis, outer proxy, auto-config, rewrite with the
// cookies the store holds, bypass list), where a field the rewrite has no rule for goes on
// as it came. Input: a settings
// byte, the header, and after a NUL byte the auto-config answer for the request.
// Settings bits: 0 saved browser settings, 1 auto-config in use, 2 web-service mode,
// 3 a dial-up connection, 4 connection state unknown, 5-6 the number of secure slots.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "client_request.h"
#include "cookie_store.h"
#include "field_lines.h"
#include "http_text.h"
#include "request_checks.h"
#include "route_stage.h"

namespace {

SavedBrowserSettings OuterProxies(bool autoConfig) {
    SavedBrowserSettings saved;
    saved.AgentProxyString = "http=127.0.0.1:8888";
    saved.SavedProxyEnable = 1;
    saved.SavedProxyServer = "http=outer:3128";
    saved.AutoConfigInUse = autoConfig ? 1 : 0;
    saved.OuterHttpsProxyHost = "sslouter";
    saved.OuterHttpsProxyPort = 8443;
    saved.DialupEntries = {{"dialup", {}, 1, "http=dialproxy:8080"}};
    return saved;
}

std::string_view g_autoConfigAnswer;

std::string AutoConfigAnswer(std::string_view, std::string_view) {
    return std::string(g_autoConfigAnswer);
}

// Cookies the store holds for the seeds' hosts: a session cookie of slot 0 and lasting ones.
void HoldCookies() {
    auto keep = [](std::initializer_list<std::string_view> parts, std::string_view host, int32_t slot) {
        cookie_insert(std::span<const std::string_view>(parts.begin(), parts.size()), host, slot, 0);
    };
    keep({"sid=41", "secure"}, "server", 0);
    keep({"pref=ko", "path=/a", "expires=Fri, 31-Dec-2100 23:59:59 GMT", "secure"}, "server", 3);
    keep({"token=7", "domain=.example", "Max-Age=999999999", "secure"}, "bank.example", 1);
}

struct Outcome {
    bool routed = false;
    ClientRequest request;
};

Outcome RouteRequest(std::string_view header, const RoutingSettings &settings) {
    Outcome o;
    ClientRequest &r = o.request;
    ResetClientRequest(&r);
    r.parsed.browserHeader = std::string(header);
    std::string_view firstLine;
    ReadLine(header, &firstLine);
    Get_Request_Host(&r, firstLine);
    o.routed = DecideRoute(&r, settings);
    return o;
}

bool SameRoute(const Route &a, const Route &b) {
    return a.secure == b.secure && a.outerProxy == b.outerProxy && a.bypass == b.bypass &&
           a.connectHost == b.connectHost && a.connectPort == b.connectPort && a.originHost == b.originHost &&
           a.originPort == b.originPort && a.keepAlive == b.keepAlive && a.persistent == b.persistent;
}

// The header's field lines that end with a line feed, up to the empty line that ends them,
// each without that line feed. (The header reader hands on nothing after its last line feed.)
std::vector<std::string_view> FieldSection(std::string_view header) {
    std::vector<std::string_view> lines;
    std::size_t pos = header.find('\n');
    if (pos == header.npos) return lines;
    for (++pos; pos < header.size();) {
        std::size_t lf = header.find('\n', pos);
        if (lf == header.npos) break;
        std::string_view line = header.substr(pos, lf - pos);
        if (line.empty() || line == "\r") break;
        lines.push_back(line);
        pos = lf + 1;
    }
    return lines;
}

// A header the checks let through holds only plain field lines, and its framing is read
// from fields named whole.
void CheckFieldLines(std::string_view received) {
    std::string header(received);
    if (!CleanRequestFields(&header)) return;
    if (header.size() != received.size()) std::abort();
    bool namesLength = false, namesCoding = false;
    for (std::string_view line : FieldSection(header)) {
        if (!line.ends_with('\r')) std::abort();  // a bare line feed
        line.remove_suffix(1);
        if (line.find_first_of(std::string_view("\r\0", 2)) != line.npos) std::abort();
        std::size_t colon = line.find(':');
        if (colon == 0) std::abort();
        if (colon == line.npos) continue;
        std::string_view name = line.substr(0, colon);
        if (name.find_first_of(" \t") != name.npos) std::abort();
        namesLength = namesLength || IsFieldName(name, "Content-Length");
        namesCoding = namesCoding || IsFieldName(name, "Transfer-Encoding");
    }
    // A body is framed only by a field named whole (a refusal sends nothing anywhere).
    RequestFraming framing = DecideRequestFraming(header);
    if (framing.kind == RequestFraming::Kind::Chunked && !namesCoding) std::abort();
    if (framing.kind == RequestFraming::Kind::Length && (!namesLength || framing.length <= 0)) std::abort();
}

// Every field line that the rewrite has no rule for reaches the converted header as it
// came: a field is known by its whole name, so "Cookie2" or "Proxy-Connection-Extra" is
// never taken for the field its name begins with.
void CheckOtherFieldsGoOn(const ClientRequest &r) {
    static constexpr std::string_view kRewritten[] = {"Proxy-Connection", "Call-Back", "Proxy-Authorization", "Cookie"};
    std::string_view header = r.parsed.browserHeader, line;
    int length = ReadLine(header, &line);
    if (length <= 0) return;
    for (header.remove_prefix(static_cast<std::size_t>(length)); (length = ReadLine(header, &line)) > 0;
         header.remove_prefix(static_cast<std::size_t>(length))) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        bool rewritten = false;
        for (std::string_view field : kRewritten) rewritten = rewritten || IsFieldName(name, field);
        if (!rewritten && r.convertedHeader.find(line) == std::string::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const SavedBrowserSettings saved = OuterProxies(false);
    static const SavedBrowserSettings savedAutoConfig = OuterProxies(true);
    static const bool held = (HoldCookies(), true);
    (void)held;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view input(reinterpret_cast<const char *>(data + 1), size - 1);
    std::size_t nul = input.find('\0');
    std::string_view header = input.substr(0, nul);
    g_autoConfigAnswer = nul == input.npos ? std::string_view{} : input.substr(nul + 1);

    static constexpr int32_t kSlotCounts[4] = {128, 1, 8, 200};
    RoutingSettings settings;
    settings.runMode = (flags & 4) ? 2 : 1;
    settings.sslPort = "1443";
    settings.numSlots = kSlotCounts[(flags >> 5) & 3];
    if (!(flags & 16)) settings.connection = ConnectionState{(flags & 8) == 0, "dialup"};
    settings.saved = (flags & 1) ? ((flags & 2) ? &savedAutoConfig : &saved) : nullptr;
    settings.autoConfigLookup = AutoConfigAnswer;

    CheckFieldLines(header);
    Outcome first = RouteRequest(header, settings);
    const ClientRequest &r = first.request;
    // The slot a session cookie names is one of the table's, or none.
    if (r.session.slot < -1 || r.session.slot >= settings.numSlots || r.session.slot > 128) std::abort();
    // The converted header: the request's own lines, the held cookies and a few words more.
    if (first.routed && r.convertedHeader.size() > header.size() + 4096) std::abort();
    if (first.routed) CheckOtherFieldsGoOn(r);

    // The stage decides from the request and its settings alone.
    Outcome again = RouteRequest(header, settings);
    if (again.routed != first.routed || again.request.convertedHeader != r.convertedHeader ||
        !SameRoute(again.request.route, r.route) || again.request.session.slot != r.session.slot ||
        again.request.session.criticalCount != r.session.criticalCount)
        std::abort();
    return 0;
}
