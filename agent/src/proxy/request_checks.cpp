#include "request_checks.h"

#include <string>

#include "body_framing.h"
#include "http_text.h"

bool IsUsableHost(std::string_view host) {
    if (host.empty() || host.size() > kHostLimit) return false;
    for (char c : host) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

RequestFraming DecideRequestFraming(std::string_view header) {
    FramingFields f = ReadFramingFields(header);
    if (f.hasCoding) {
        if (f.hasLength || !f.chunkedLast) return {RequestFraming::Kind::Refused};
        return {RequestFraming::Kind::Chunked};
    }
    if (!f.hasLength) return {};
    if (f.lengthInvalid) return {RequestFraming::Kind::Refused};
    return {f.length > 0 ? RequestFraming::Kind::Length : RequestFraming::Kind::NoBody, f.length};
}

bool ExpectsContinue(std::string_view header) {
    std::string value;
    std::string_view line;
    int n = ReadLine(header, &line);  // the request line
    for (std::size_t offset = n > 0 ? static_cast<std::size_t>(n) : header.size();
         (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        if (NameValue(line, "Expect", &value) != 1) continue;
        std::size_t start = value.find_first_not_of(" \t");
        std::size_t end = value.find_last_not_of(" \t");
        if (start != value.npos && IsFieldName(std::string_view(value).substr(start, end - start + 1), "100-continue"))
            return true;
    }
    return false;
}
