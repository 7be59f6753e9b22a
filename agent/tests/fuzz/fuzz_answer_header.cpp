// libFuzzer target: answer headers from servers and outer proxies through the answer
// rewriting (field lines made plain, framing read from whole field names), its secure
// branch included (SECURE cookies kept in a cookie store, the
// agent's session cookies added). Input: a request byte, then the header.
// Request bits: 0 secure, 1 through an outer proxy, 2 HEAD, 3 persistent, 4-6 the secure
// slot (7: none), 7 no critical count can be drawn.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "answer_header.h"
#include "client_request.h"
#include "cookie_store.h"
#include "http_text.h"

namespace {

constexpr int32_t kCount = 4711;

int64_t FixedNow() {
    return 1'700'000'000;
}

CookieStore &Store() {
    static CookieStore store(FixedNow);
    return store;
}

int g_kept = 0;

int KeepCookie(std::span<const std::string_view> parts, std::string_view host, int32_t slot, uint64_t sessionMark) {
    if (parts.empty()) std::abort();
    ++g_kept;
    Store().Insert(parts, host, slot, sessionMark);
    return 0;
}

int32_t IssueCount(int32_t) {
    return kCount;
}

int32_t NoCount(int32_t) {
    return -1;
}

// Whether a Set-Cookie value names the SECURE attribute, read the way a browser reads it.
bool NamesSecure(std::string_view value) {
    std::vector<std::string_view> parts = SplitPieces(value, ";\r\n");
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        if (StartsWithNoCase(part, "SECURE")) return true;
    }
    return false;
}

// The header lines after the first, each with its line end.
std::vector<std::string_view> FieldLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::string_view line;
    int n = ReadLine(text, &line);
    if (n <= 0) return lines;
    for (std::size_t offset = static_cast<std::size_t>(n); (n = ReadLine(text.substr(offset), &line)) > 0;
         offset += static_cast<std::size_t>(n))
        lines.push_back(line);
    return lines;
}

// A header that goes to the client has plain lines (no bare line feed, no NUL, no blank
// before a colon), and its framing is the one its fields name whole.
void CheckPlainLines(std::string_view header, const AnswerHeader &a, const ClientRequest &request) {
    if (!a.send || !StartsWithNoCase(header, "HTTP/")) return;
    for (std::size_t i = 0; i < a.text.size(); ++i) {
        if (a.text[i] == '\0') std::abort();
        if (a.text[i] == '\n' && (i == 0 || a.text[i - 1] != '\r')) std::abort();
    }
    bool namesCoding = false;
    std::string lengthValue;
    for (std::string_view line : FieldLines(a.text)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (!name.empty() && (name.back() == ' ' || name.back() == '\t')) std::abort();
        namesCoding = namesCoding || IsFieldName(name, "Transfer-Encoding");
        if (lengthValue.empty()) NameValue(line, "Content-Length", &lengthValue);
    }
    if (request.answer.chunked && !namesCoding) std::abort();
    if (a.result >= 0 && ReadDecimal(lengthValue) != a.result) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    std::string_view header(reinterpret_cast<const char *>(data + 1), size - 1);

    ClientRequest request;
    request.route.secure = flags & 1;
    request.route.outerProxy = (flags >> 1) & 1;
    request.parsed.head = (flags >> 2) & 1;
    request.route.persistent = (flags >> 3) & 1;
    const int32_t slotBits = (flags >> 4) & 7;
    request.session.slot = slotBits == 7 ? -1 : slotBits;
    request.route.originHost = "server";
    SecureAnswerServices secure{KeepCookie, (flags & 0x80) ? NoCount : IssueCount};
    g_kept = 0;
    AnswerHeader a = ConvertAnswerHeader(header, &request, 0, secure);

    if (a.send && a.text.size() > header.size() + 64 * (header.size() / 2 + 1)) std::abort();
    CheckPlainLines(header, a, request);
    if (!request.route.secure && g_kept != 0) std::abort();  // only secure answers give their cookies to the store

    // The secure branch: rewritten whenever the answer has a status line, is no bare page
    // and goes to the client.
    std::string_view statusLine;
    const bool rewritten = a.send && request.route.secure &&
                           (StartsWithNoCase(header, "HTTP/") || Is_Html_Page(header) != -1) &&
                           !IsInterimAnswer(header) && ReadLine(header, &statusLine) > 0;
    if (!rewritten) return 0;
    // No cookie the server marked SECURE reaches the client.
    for (std::string_view line : FieldLines(a.text)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') == 0 && IsFieldName(name, "Set-Cookie") && NamesSecure(value))
            std::abort();
    }
    // Every header end of the server's carries the agent's session cookies before it.
    bool ended = false;
    for (std::string_view line : FieldLines(header)) ended = ended || line == "\r\n";
    if (ended && request.session.slot >= 0) {
        std::string session =
            "Set-Cookie: KORVANPROXYSESSIONID=" + std::to_string(request.session.slot + kSessionCookieBase) +
            "; path=/\r\n";
        std::string count = "Set-Cookie: KORVANCRITICAL_COUNT=" + std::to_string(kCount) + "; path=/\r\n";
        if (a.text.find(session) == std::string::npos) std::abort();
        if (!(flags & 0x80) && a.text.find(count) == std::string::npos) std::abort();
    }
    return 0;
}
