#include "request_header.h"

namespace gondalet {
namespace {

// Where a cookie name may start: the line's start or after a separator of the cookie list.
bool StartsName(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    return before == ' ' || before == '\t' || before == ';' || before == ',' || before == ':' || before == '\n' ||
           before == '\r';
}

}  // namespace

std::string ExtractCookie(std::string_view header, std::string_view name, std::string_view terminator) {
    if (name.empty()) return {};
    for (std::size_t at = header.find(name); at != std::string_view::npos; at = header.find(name, at + 1)) {
        const std::size_t after = at + name.size();
        if (!StartsName(header, at) || after >= header.size() || header[after] != '=') continue;
        const std::size_t end = header.find(terminator, after);
        const std::size_t lineEnd = header.find_first_of("\r\n", after);
        if (end == std::string_view::npos || end > lineEnd) return {};
        return std::string(header.substr(at, end - at));
    }
    return {};
}

void KeepResponseCookies(std::string_view responseHeader, bool agentOnThisPc, KeptCookies &cookies,
                         const std::function<void(const std::string &)> &trace) {
    auto keep = [&](std::string_view name, std::string &kept) {
        kept = ExtractCookie(responseHeader, name);
        if (!kept.empty()) trace("Response Cookie=[" + kept + "]");
    };
    if (agentOnThisPc) {
        keep(kSessionCookie, cookies.session);
        keep(kCountCookie, cookies.count);
    }
    keep(kServerCookie, cookies.server);
}

std::string BuildRequestHeader(const RequestHeaderInput &input, const std::function<void(const std::string &)> &trace) {
    std::string text;
    if (!input.macAddress.empty()) {
        text += "PC_MAC: " + input.macAddress + "\n";
        trace("Request Header PC_MAC=[" + input.macAddress + "]");
    }
    text += "APP_PID: " + std::to_string(input.processId) + "\n";
    trace("Request Header APP_PID=[" + std::to_string(input.processId) + "]");

    const KeptCookies none;
    const KeptCookies &cookies = input.cookies ? *input.cookies : none;
    if (!cookies.count.empty()) {
        const std::size_t equals = cookies.count.find('=');
        const std::string_view count =
            std::string_view(cookies.count).substr(equals == std::string::npos ? cookies.count.size() : equals + 1, 63);
        const std::string line = "KORVANCRITICAL_ID:" + (input.encryptCount ? input.encryptCount(count) : "");
        text += line + "\n";
        trace("Request Header=[" + line + "]");
    }
    bool first = true;
    for (const std::string *cookie : {&cookies.session, &cookies.count, &cookies.server}) {
        if (cookie->empty()) continue;
        if (first) text += "Cookie: ";
        first = false;
        text += *cookie + "; ";
        trace("Request Cookie=[" + *cookie + "]");
    }
    return text + "\n";
}

}  // namespace gondalet
