#include "answer_header.h"

#include <cstdint>
#include <string>
#include <vector>

#include "client_request.h"
#include "http_text.h"

namespace {

std::string_view WithoutLineEnd(std::string_view value) {
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return value;
}

// The seconds of the "timeout" item of a Keep-Alive value; -1 without one.
int64_t KeepAliveTimeout(std::string_view value) {
    for (std::string_view item : SplitPieces(value, " ,\r\n")) {
        if (!StartsWithNoCase(item, "timeout")) continue;
        std::size_t equals = item.find('=');
        return equals == item.npos ? 0 : ReadDecimal(item.substr(equals + 1));
    }
    return -1;
}

// A secure answer's Set-Cookie value: true when it carries the SECURE attribute and
// went to the agent's store (the client never sees it).
bool KeptSecureCookie(std::string_view value, const ClientRequest &r, const SecureAnswerServices &secure) {
    std::vector<std::string_view> parts = SplitPieces(value, ";\r\n");
    for (std::string_view &part : parts) {
        if (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    }
    bool isSecure = false;
    for (std::size_t i = 1; i < parts.size(); ++i) isSecure = isSecure || StartsWithNoCase(parts[i], "SECURE");
    if (!isSecure || parts.empty()) return false;
    if (secure.keepCookie) secure.keepCookie(parts, r.route.originHost, r.session.slot);
    return true;
}

// The agent's session cookies: the slot that serves the request and its new count.
void AddSessionCookies(const ClientRequest &r, std::string *text, const SecureAnswerServices &secure) {
    const int32_t slot = r.session.slot;
    if (slot < 0) return;  // an uncached session has no slot to name
    text->append("Set-Cookie: KORVANPROXYSESSIONID=")
        .append(std::to_string(slot + kSessionCookieBase))
        .append("; path=/\r\n");
    int32_t count = secure.issueCriticalCount ? secure.issueCriticalCount(slot) : -1;
    if (count >= 0)
        text->append("Set-Cookie: KORVANCRITICAL_COUNT=").append(std::to_string(count)).append("; path=/\r\n");
}

bool IsEmptyLine(std::string_view line) {
    return line == "\r\n" || line == "\n";
}

// The rewriting pass of a direct or secure request; the Content-Length found.
int64_t RewriteFields(std::string_view header, std::size_t offset, const ClientRequest &r, AnswerFraming *a,
                      AnswerHeader *out, const SecureAnswerServices &secure) {
    a->keepAlive = a->serverKeepAlive = false;
    int64_t length = -1;
    bool connectionWritten = false, keepAliveWritten = false, noticeArmed = false;
    std::string_view line;
    for (int n; (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) {
            if (r.route.secure && IsEmptyLine(line)) AddSessionCookies(r, &out->text, secure);
            AddNewHeaderLine(&out->text, line);
            continue;
        }
        if (StartsWithNoCase(name, "Connection") || StartsWithNoCase(name, "Proxy-Connection")) {
            if (StartsWithNoCase(value, "Keep-Alive")) {
                a->serverKeepAlive = a->keepAlive = true;
            } else if (StartsWithNoCase(value, "close")) {
                a->persistent = a->serverKeepAlive = false;
            } else {
                a->serverKeepAlive = a->keepAlive = false;
            }
            if (!connectionWritten) out->text.append("Proxy-Connection: ").append(value);
            connectionWritten = true;
        } else if (StartsWithNoCase(name, "Content-Length")) {
            length = ReadDecimal(value);
            AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "KPERR_CODE")) {
            out->noticeCode = static_cast<int32_t>(ReadDecimal(value));
            noticeArmed = out->noticeCode != 0;
            AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "KPERR_MSG")) {
            if (noticeArmed) {
                out->notice = true;
                out->noticeMessage = std::string(WithoutLineEnd(value));
                noticeArmed = false;
            }
            AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "Content-Encoding")) {
            // Kept whatever the coding: without it a deflate or br body is unreadable.
            AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "Accept-Encoding")) {
            if (StartsWithNoCase(value, "gzip")) AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "Set-Cookie")) {
            if (!r.route.secure || !KeptSecureCookie(value, r, secure)) AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "WWW-Authenticate")) {
            out->text.append("WWW-Authenticate: ").append(value);
        } else if (StartsWithNoCase(name, "Keep-Alive")) {
            int64_t timeout = KeepAliveTimeout(value);
            if (timeout >= 0) a->keepWindow = static_cast<int32_t>(timeout > INT32_MAX ? INT32_MAX : timeout);
            if (!keepAliveWritten) AddNewHeaderLine(&out->text, line);
            keepAliveWritten = true;
        } else {
            AddNewHeaderLine(&out->text, line);
        }
    }
    return length;
}

// Length and framing of a plain answer: from the header as the client receives it.
int64_t NoteFraming(std::string_view header, const ClientRequest &r, AnswerFraming *a) {
    int64_t length = -1;
    a->serverKeepAlive = false;
    std::string_view line;
    std::size_t offset = 0;
    for (int n; (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (StartsWithNoCase(name, "Content-Length")) {
            length = ReadDecimal(value);
        } else if (StartsWithNoCase(name, "Proxy-Connection")) {
            a->serverKeepAlive = StartsWithNoCase(value, "keep-alive");
        } else if (StartsWithNoCase(name, "Connection")) {
            a->serverKeepAlive = false;
            if (StartsWithNoCase(value, "close")) a->persistent = false;
        } else if (StartsWithNoCase(name, "Transfer-Encoding")) {
            if (StartsWithNoCase(value, "chunked") && !r.route.secure) a->chunked = true;
        }
    }
    return length;
}

}  // namespace

AnswerHeader ConvertAnswerHeader(std::string_view header, ClientRequest *request, std::time_t now,
                                 const SecureAnswerServices &secure) {
    const ClientRequest &r = *request;
    AnswerFraming *a = &request->answer;
    // What the route lets last stands until the answer says otherwise.
    *a = AnswerFraming{};
    a->keepAlive = r.route.keepAlive;
    a->persistent = r.route.persistent;
    a->answerTime = now;
    AnswerHeader out;
    if (header.empty()) return out;
    if (Is_Html_Page(header) == -1) {
        out.send = true;
        out.text = std::string(header);
        return out;
    }
    if (IsInterimAnswer(header)) {
        out.result = kAnswerInterim;
        return out;
    }

    std::string_view statusLine;
    int statusLength = ReadLine(header, &statusLine);
    int64_t length = -1;
    if (statusLength > 0 && (r.route.secure || !r.route.outerProxy)) {
        out.text = std::string(statusLine);
        length = RewriteFields(header, static_cast<std::size_t>(statusLength), r, a, &out, secure);
    } else {
        out.text = std::string(header);
    }

    if (statusLength > 0) {
        int status = StatusCode(statusLine);
        if (status == -1) {
            out.result = kAnswerNoBody;
            return out;
        }
        if (status == 0 || r.parsed.head) {
            out.send = true;
            out.result = kAnswerNoBody;
            return out;
        }
    }
    a->chunked = false;
    if (!r.route.secure || r.route.outerProxy) length = NoteFraming(out.text, r, a);
    out.send = true;
    out.result = length;
    return out;
}
