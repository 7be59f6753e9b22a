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
    if (secure.keepCookie) secure.keepCookie(parts, r.originHost, r.sessionSlot);
    return true;
}

// The agent's session cookies: the slot that serves the request and its new count.
void AddSessionCookies(ClientRequest *r, std::string *text, const SecureAnswerServices &secure) {
    if (r->sessionSlot < 0) return;  // an uncached session has no slot to name
    text->append("Set-Cookie: KORVANPROXYSESSIONID=")
        .append(std::to_string(r->sessionSlot + kSessionCookieBase))
        .append("; path=/\r\n");
    int32_t count = secure.issueCriticalCount ? secure.issueCriticalCount(r->sessionSlot) : -1;
    if (count >= 0)
        text->append("Set-Cookie: KORVANCRITICAL_COUNT=").append(std::to_string(count)).append("; path=/\r\n");
}

bool IsEmptyLine(std::string_view line) {
    return line == "\r\n" || line == "\n";
}

// The rewriting pass of a direct or secure request; the Content-Length found.
int64_t RewriteFields(std::string_view header, std::size_t offset, ClientRequest *r, AnswerHeader *out, std::time_t now,
                      const SecureAnswerServices &secure) {
    r->keepAlive = r->serverKeepAlive = 0;
    int64_t length = -1;
    bool connectionWritten = false, keepAliveWritten = false, noticeArmed = false;
    std::string_view line;
    for (int n; (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) {
            if (r->secure && IsEmptyLine(line)) AddSessionCookies(r, &out->text, secure);
            AddNewHeaderLine(&out->text, line);
            continue;
        }
        if (StartsWithNoCase(name, "Connection") || StartsWithNoCase(name, "Proxy-Connection")) {
            if (StartsWithNoCase(value, "Keep-Alive")) {
                r->serverKeepAlive = r->keepAlive = 1;
            } else if (StartsWithNoCase(value, "close")) {
                r->persistent = r->serverKeepAlive = 0;
            } else {
                r->serverKeepAlive = r->keepAlive = 0;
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
            if (StartsWithNoCase(value, "gzip")) r->compressed = 1;
            AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "Accept-Encoding")) {
            if (StartsWithNoCase(value, "gzip")) {
                r->compressed = 1;
                AddNewHeaderLine(&out->text, line);
            }
        } else if (StartsWithNoCase(name, "Set-Cookie")) {
            if (!r->secure || !KeptSecureCookie(value, *r, secure)) AddNewHeaderLine(&out->text, line);
        } else if (StartsWithNoCase(name, "WWW-Authenticate")) {
            r->authentication = 1;
            out->text.append("WWW-Authenticate: ").append(value);
        } else if (StartsWithNoCase(name, "Keep-Alive")) {
            int64_t timeout = KeepAliveTimeout(value);
            if (timeout >= 0) {
                r->keepWindow = static_cast<int32_t>(timeout > INT32_MAX ? INT32_MAX : timeout);
                r->lastAnswerTime = now;
            }
            if (!keepAliveWritten) AddNewHeaderLine(&out->text, line);
            keepAliveWritten = true;
        } else {
            AddNewHeaderLine(&out->text, line);
        }
    }
    return length;
}

// Length and framing of a plain answer: from the header as the client receives it.
int64_t NoteFraming(std::string_view header, ClientRequest *r) {
    int64_t length = -1;
    r->serverKeepAlive = 0;
    std::string_view line;
    std::size_t offset = 0;
    for (int n; (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (StartsWithNoCase(name, "Content-Length")) {
            length = ReadDecimal(value);
        } else if (StartsWithNoCase(name, "Proxy-Connection")) {
            r->serverKeepAlive = StartsWithNoCase(value, "keep-alive") ? 1 : 0;
        } else if (StartsWithNoCase(name, "Connection")) {
            r->serverKeepAlive = 0;
            if (StartsWithNoCase(value, "close")) r->persistent = 0;
        } else if (StartsWithNoCase(name, "Transfer-Encoding")) {
            if (StartsWithNoCase(value, "chunked") && !r->secure) {
                r->chunked = 1;
                r->compressed = 0;
            }
        }
    }
    return length;
}

}  // namespace

AnswerHeader ConvertAnswerHeader(std::string_view header, ClientRequest *r, std::time_t now,
                                 const SecureAnswerServices &secure) {
    AnswerHeader out;
    r->keepWindow = 5;
    if (header.empty()) return out;
    if (Is_Html_Page(header) == -1) {
        out.send = true;
        out.text = std::string(header);
        return out;
    }
    if (Is_Continue_Answer(header) == 0) {
        out.result = kAnswerInterim;
        return out;
    }

    std::string_view statusLine;
    int statusLength = ReadLine(header, &statusLine);
    int64_t length = -1;
    if (statusLength > 0 && (r->secure || !r->outerProxy)) {
        out.text = std::string(statusLine);
        length = RewriteFields(header, static_cast<std::size_t>(statusLength), r, &out, now, secure);
    } else {
        out.text = std::string(header);
    }

    if (statusLength > 0) {
        int status = StatusCode(statusLine);
        if (status == -1) {
            out.result = kAnswerNoBody;
            return out;
        }
        if (status == 0 || r->headRequest) {
            out.send = true;
            out.result = kAnswerNoBody;
            return out;
        }
    }
    r->chunked = 0;
    if (!r->secure || r->outerProxy) length = NoteFraming(out.text, r);
    out.send = true;
    out.result = length;
    return out;
}
