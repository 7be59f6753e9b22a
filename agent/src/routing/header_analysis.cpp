#include <algorithm>
#include <cstdint>

#include "client_request.h"
#include "critical_id.h"
#include "header_rewrite.h"
#include "host_slots.h"
#include "http_text.h"
#include "route_decisions.h"
#include "routing_text.h"

namespace {

constexpr int64_t kSessionIdBase = 18395;
constexpr int64_t kMaxSessionSlot = 128;
constexpr std::size_t kMaxCookieItems = 64;

int32_t ToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void NoteConnection(const RoutingSettings &settings, ParsedRequest *request) {
    if (!settings.connection) return;
    if (settings.connection->lan) {
        request->lan = true;
        return;
    }
    request->lan = false;
    if (!settings.saved) return;
    const std::vector<DialupEntry> &entries = settings.saved->DialupEntries;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == settings.connection->name) {
            request->dialupEntry = static_cast<int32_t>(i);
            return;
        }
    }
}

void NoteUserAgent(std::string_view value, ParsedRequest *request) {
    request->unknownAgent = false;
    if (ContainsText(value, "MSIE")) {
        request->browserKind = BrowserKind::InternetExplorer;
    } else if (ContainsText(value, "Mozilla/4")) {
        request->browserKind = BrowserKind::Netscape4;
    } else if (ContainsText(value, "Mozilla/5")) {
        request->browserKind = BrowserKind::Mozilla;
    } else {
        request->browserKind = BrowserKind::InternetExplorer;
        request->unknownAgent = true;
    }
}

int32_t SessionSlot(std::string_view value, int32_t numSlots) {
    int64_t slot = ReadDecimal(value);
    slot = slot < kSessionIdBase ? -1 : slot - kSessionIdBase;
    return (slot < 0 || slot > kMaxSessionSlot || slot >= numSlots) ? -1 : static_cast<int32_t>(slot);
}

// The agent's own cookies: the secure slot and, in browser mode, the critical count. A
// cookie is the agent's by its whole name: "KORVANPROXYSESSIONIDX" is a site's own.
void NoteAgentCookies(std::string_view value, const RoutingSettings &settings, SessionBinding *session) {
    std::vector<std::string_view> items = SplitPieces(value, " ;\r\n");
    if (items.size() > kMaxCookieItems) items.resize(kMaxCookieItems);
    for (std::string_view item : items) {
        std::string_view name, itemValue;
        if (parse_attr(item, &name, &itemValue, '=') != 0) continue;
        if (EqualNoCase(name, "KORVANPROXYSESSIONID")) {
            session->slot = SessionSlot(itemValue, settings.numSlots);
        } else if (EqualNoCase(name, "KORVANCRITICAL_COUNT") && !settings.webServiceMode()) {
            session->criticalCount = ToInt32(ReadDecimal(itemValue));
        }
    }
}

}  // namespace

int Get_Http_Header_Info(std::string_view header, ClientRequest *request, const RoutingSettings &settings) {
    if (request == nullptr) return -1;
    ParsedRequest &parsed = request->parsed;
    SessionBinding &session = request->session;
    if (settings.webServiceMode()) session.criticalCount = -1;
    NoteConnection(settings, &parsed);
    parsed.bodyLength = -1;

    std::string_view line;
    int length = ReadLine(header, &line);
    if (length <= 0) return 1;
    parsed.http11 = Is_Http11(line) == 1;
    parsed.head = IsHeadRequest(line);
    if (MarkSecureRequest(line, request, settings.sslPort) == -1) return -1;

    for (std::size_t offset = static_cast<std::size_t>(length); (length = ReadLine(header.substr(offset), &line)) > 0;
         offset += static_cast<std::size_t>(length)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (IsFieldName(name, "Content-Type")) {
            if (ContainsText(value, "xml")) parsed.soap = true;
        } else if (IsFieldName(name, "Content-Length")) {
            parsed.bodyLength = ReadDecimal(value);
        } else if (IsFieldName(name, "AppPID")) {
            session.owner = ToInt32(ReadDecimal(value));
        } else if (IsFieldName(name, "User-Agent")) {
            NoteUserAgent(value, &parsed);
        } else if (IsFieldName(name, "Proxy-Connection")) {
            parsed.keepAlive = StartsWithNoCase(value, "keep-alive");
        } else if (IsFieldName(name, "KORVANCRITICAL_ID")) {
            // A value that is no well-formed count leaves no count the slots accept.
            session.criticalCount = DecryptCriticalCount(value).value_or(-1);
        } else if (IsFieldName(name, "Cookie")) {
            if (request->route.secure || hostslots_has_host(request)) NoteAgentCookies(value, settings, &session);
        }
    }
    return 1;
}
