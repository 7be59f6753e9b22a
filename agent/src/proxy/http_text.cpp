#include "http_text.h"

#include <limits>

#include "client_request.h"
#include "request_target.h"

namespace {

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr std::string_view kHttpPrefix = "http://";

std::string_view WithoutHttpPrefix(std::string_view url) {
    // Only a URL that has the prefix loses it: a shorter one is never read past its end.
    return url.starts_with(kHttpPrefix) ? url.substr(kHttpPrefix.size()) : url;
}

}  // namespace

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (FoldAscii(text[i]) != FoldAscii(prefix[i])) return false;
    return true;
}

bool IsFieldName(std::string_view name, std::string_view fieldName) {
    return name.size() == fieldName.size() && StartsWithNoCase(name, fieldName);
}

bool ContainsText(std::string_view text, std::string_view part) {
    return text.find(part) != text.npos;
}

std::vector<std::string_view> SplitPieces(std::string_view text, std::string_view delimiters) {
    std::vector<std::string_view> pieces;
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != text.npos) {
        std::size_t end = text.find_first_of(delimiters, start);
        if (end == text.npos) end = text.size();
        pieces.push_back(text.substr(start, end - start));
        start = text.find_first_not_of(delimiters, end);
    }
    return pieces;
}

int64_t ReadDecimal(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        int digit = text[i] - '0';
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

int ReadLine(std::string_view text, std::string_view *line) {
    std::size_t end = text.find("\r\n");
    if (end == text.npos) return -1;
    *line = text.substr(0, end + 2);
    return static_cast<int>(end + 2);
}

int parse_attr(std::string_view line, std::string_view *name, std::string_view *value, char separator) {
    std::size_t at = line.find(separator);
    if (at == line.npos) return -1;
    *name = line.substr(0, at);
    std::string_view rest = line.substr(at + 1);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    *value = rest;
    return 0;
}

int Parse_Request_URI(std::string_view requestLine, std::string *outLine, std::string *host, std::string *port,
                      std::string *originTarget) {
    std::vector<std::string_view> pieces = SplitPieces(requestLine, " \r\n");
    if (pieces.size() < 2) return -1;
    std::string_view method = pieces[0];
    std::string_view target = pieces[1];
    std::string_view version = pieces.size() > 2 ? pieces[2] : std::string_view{};

    // An absolute URL without a path ("http://host:port") names its host all the same,
    // and asks for "/". Any other target without a "/" (a CONNECT's "host:port") names no host.
    const bool absolute = target.starts_with(kHttpPrefix);
    std::string_view url = WithoutHttpPrefix(target);
    std::size_t end = AuthorityEnd(url);
    if (end == url.npos && absolute) end = url.size();
    // User name and password name no host: the server is the one after them.
    std::string_view hostPart = end == url.npos ? std::string_view{} : WithoutUserInfo(url.substr(0, end));
    std::string path = end == url.npos ? std::string{} : OriginFormTarget(url.substr(end));

    // A port text is looked for only when the host part mentions 443, so that a
    // target such as "host:443abc/x" keeps its odd port as a path piece.
    std::string_view portText;
    std::size_t colon = hostPart.find(':');
    if (ContainsText(hostPart, "443") && colon != hostPart.npos) portText = hostPart.substr(colon + 1);
    bool portIsNumber = Is_Number(portText) == 1;

    if (!hostPart.empty()) *host = std::string(hostPart.substr(0, colon));
    if (colon != hostPart.npos) {
        std::string_view after = hostPart.substr(colon + 1);
        *port = std::string(after.substr(0, after.find(':')));
    } else {
        *port = "80";
    }

    std::string newTarget;
    if (path.empty()) {
        newTarget = std::string(url);
    } else if (portIsNumber) {
        newTarget = path;
    } else {
        newTarget = "/" + std::string(portText) + path;
    }
    *outLine = std::string(method) + " " + newTarget + " " + std::string(version) + "\r\n";
    if (originTarget) *originTarget = std::move(newTarget);
    return 1;
}

int Get_Request_Host(ClientRequest *request, std::string_view requestLine) {
    std::vector<std::string_view> pieces = SplitPieces(requestLine, " \r\n");
    if (pieces.size() < 2) return -1;
    std::string_view url = WithoutHttpPrefix(pieces[1]);
    request->parsed.requestUrl = std::string(url);
    std::vector<std::string_view> hostPieces = SplitPieces(WithoutUserInfo(url.substr(0, AuthorityEnd(url))), ":");
    if (hostPieces.empty()) return -1;
    request->route.connectHost = std::string(hostPieces[0]);
    request->route.connectPort = hostPieces.size() > 1 ? std::string(hostPieces[1]) : std::string("80");
    return 0;
}

int SetNewHeader(std::string *destination, std::string_view header) {
    if (header.empty()) return -1;
    std::size_t cut = header.ends_with("\n\n") ? 1 : 2;
    if (cut > header.size()) cut = header.size();
    destination->assign(header.substr(0, header.size() - cut));
    return 1;
}

int AddNewHeaderLine(std::string *destination, std::string_view line) {
    destination->append(line);
    return 1;
}

int StatusCode(std::string_view statusLine) {
    std::vector<std::string_view> pieces = SplitPieces(statusLine, " ,\r\n");
    if (pieces.size() < 2) return -1;
    int64_t code = ReadDecimal(pieces[1]);
    return (code == 100 || code == 101 || code == 204 || code == 304) ? 0 : 1;
}

int Is_Http11(std::string_view text) {
    return (ContainsText(text, "HTTP/1.1") || ContainsText(text, "http/1.1")) ? 1 : 0;
}

int Is_Number(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return 0;
    return 1;
}

int NameValue(std::string_view line, std::string_view fieldName, std::string *value) {
    std::size_t colon = line.find(':');
    if (colon == line.npos || !IsFieldName(line.substr(0, colon), fieldName)) return -1;
    std::string_view rest = line.substr(colon + 1);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
    *value = std::string(rest);
    return 1;
}

int Parsing_Attr(std::string_view header, std::string_view fieldName, std::string *value) {
    std::string_view line;
    for (std::size_t offset = 0;;) {
        int length = ReadLine(header.substr(offset), &line);
        if (length <= 0) return 0;
        if (NameValue(line, fieldName, value) == 1) return 1;
        offset += static_cast<std::size_t>(length);
    }
}

int Is_Html_Page(std::string_view text) {
    return (ContainsText(text, "<HTML>") && ContainsText(text, "</HTML>")) ? -1 : 0;
}

bool IsInterimAnswer(std::string_view text) {
    if (!StartsWithNoCase(text, "HTTP/")) return false;
    std::vector<std::string_view> pieces = SplitPieces(text.substr(0, text.find('\n')), " \r\n");
    if (pieces.size() < 2 || pieces[1].size() != 3 || Is_Number(pieces[1]) != 1) return false;
    // 101 switches the protocol: it is the answer, not a note before one.
    return pieces[1][0] == '1' && pieces[1] != "101";
}

bool HeaderComplete(std::string_view soFar) {
    std::size_t n = soFar.size();
    return n > 2 && soFar[n - 1] == '\n' && (soFar[n - 2] == '\n' || soFar[n - 3] == '\n');
}

void TrimLeadingLineEnds(std::string *header) {
    std::size_t start = header->find_first_not_of("\r\n");
    header->erase(0, start == std::string::npos ? header->size() : start);
}

void CutBeforePost(std::string *header) {
    static constexpr std::string_view kMethods[] = {"GET ",     "POST ",  "HEAD ",  "PUT ",    "DELETE ",
                                                    "OPTIONS ", "TRACE ", "PATCH ", "CONNECT "};
    for (std::string_view method : kMethods)
        if (StartsWithNoCase(*header, method)) return;
    std::size_t post = header->find("POST ");
    if (post != std::string::npos) header->erase(0, post);
}

bool IsHeadRequest(std::string_view requestLine) {
    std::vector<std::string_view> pieces = SplitPieces(requestLine, " \r\n");
    return !pieces.empty() && pieces[0] == "HEAD";
}

bool IsIdempotentRequest(std::string_view requestLine) {
    static constexpr std::string_view kIdempotent[] = {"GET", "HEAD", "PUT", "DELETE", "OPTIONS", "TRACE"};
    std::vector<std::string_view> pieces = SplitPieces(requestLine, " \r\n");
    if (pieces.empty()) return false;
    for (std::string_view method : kIdempotent)
        if (pieces[0] == method) return true;
    return false;
}
