#include "request_checks.h"

#include "http_text.h"

namespace {

std::string_view Trimmed(std::string_view value) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t start = value.find_first_not_of(kBlanks);
    if (start == value.npos) return {};
    return value.substr(start, value.find_last_not_of(kBlanks) - start + 1);
}

// The last coding of a Transfer-Encoding list.
std::string_view LastCoding(std::string_view value) {
    std::size_t comma = value.rfind(',');
    return Trimmed(comma == value.npos ? value : value.substr(comma + 1));
}

}  // namespace

bool IsUsableHost(std::string_view host) {
    if (host.empty() || host.size() > kHostLimit) return false;
    for (char c : host) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

RequestFraming DecideRequestFraming(std::string_view header) {
    RequestFraming framing;
    bool hasLength = false, hasCoding = false, chunkedLast = false;
    std::string_view line;
    int n = ReadLine(header, &line);  // the request line
    for (std::size_t offset = n > 0 ? static_cast<std::size_t>(n) : header.size();
         (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (StartsWithNoCase(name, "Content-Length")) {
            std::string_view digits = Trimmed(value);
            if (digits.empty() || Is_Number(digits) != 1 || digits.size() > 18) return {RequestFraming::Kind::Refused};
            int64_t length = ReadDecimal(digits);
            if (hasLength && length != framing.length) return {RequestFraming::Kind::Refused};
            hasLength = true;
            framing.length = length;
        } else if (StartsWithNoCase(name, "Transfer-Encoding")) {
            hasCoding = true;
            chunkedLast = StartsWithNoCase(LastCoding(value), "chunked") && LastCoding(value).size() == 7;
        }
    }
    if (hasCoding) {
        if (hasLength || !chunkedLast) return {RequestFraming::Kind::Refused};
        return {RequestFraming::Kind::Chunked};
    }
    if (hasLength) framing.kind = framing.length > 0 ? RequestFraming::Kind::Length : RequestFraming::Kind::NoBody;
    return framing;
}
