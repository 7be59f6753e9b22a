#include "forwarded_fields.h"

#include <vector>

#include "http_text.h"

namespace {

// Fields the agent itself reads or that frame the body: a Connection field that names
// them does not take them away.
constexpr std::string_view kKept[] = {"Host",       "Content-Length",   "Transfer-Encoding",
                                      "Connection", "Proxy-Connection", "Proxy-Authorization"};
constexpr std::string_view kHopByHop[] = {"Keep-Alive", "TE", "Upgrade"};

}  // namespace

bool IsHopByHopField(std::string_view name, std::string_view connectionTokens) {
    name = TrimBlanks(name);
    for (std::string_view kept : kKept)
        if (IsFieldName(name, kept)) return false;
    for (std::string_view field : kHopByHop)
        if (IsFieldName(name, field)) return true;
    for (std::string_view token : SplitPieces(connectionTokens, ", \t"))
        if (IsFieldName(name, token)) return true;
    return false;
}

std::string HostFieldValue(std::string_view host, std::string_view port) {
    std::string value(host);
    if (!port.empty() && port != "80") value.append(":").append(port);
    return value;
}

std::string ForwardedHeader(std::string_view header, std::string_view host, std::string_view port) {
    std::string_view line;
    int length = ReadLine(header, &line);
    if (length <= 0) return std::string(header);
    const std::string_view requestLine = line;
    std::string_view fields = header.substr(static_cast<std::size_t>(length));

    // The tokens of every Connection and Proxy-Connection field, wherever they stand.
    std::string tokens;
    for (std::string_view rest = fields; (length = ReadLine(rest, &line)) > 0;
         rest.remove_prefix(static_cast<std::size_t>(length))) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (IsFieldName(TrimBlanks(name), "Connection") || IsFieldName(TrimBlanks(name), "Proxy-Connection"))
            tokens.append(TrimBlanks(value)).append(",");
    }

    const std::string hostLine = host.empty() ? std::string() : "Host: " + HostFieldValue(host, port) + "\r\n";
    std::string out(requestLine);
    bool hostWritten = host.empty();
    for (; (length = ReadLine(fields, &line)) > 0; fields.remove_prefix(static_cast<std::size_t>(length))) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) {
            // The empty line that ends the header.
            if (!hostWritten) out.insert(requestLine.size(), hostLine);
            hostWritten = true;
            out.append(line);
            continue;
        }
        if (!host.empty() && IsFieldName(TrimBlanks(name), "Host")) {
            if (!hostWritten) out.append(hostLine);
            hostWritten = true;
            continue;
        }
        if (!IsHopByHopField(name, tokens)) out.append(line);
    }
    if (!hostWritten) out.insert(requestLine.size(), hostLine);
    return out.append(fields);
}
