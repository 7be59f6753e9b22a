#include "body_framing.h"

#include <algorithm>

#include "http_text.h"

namespace {

constexpr std::size_t kLengthDigitsLimit = 18;  // fits a 64-bit count

// The last coding of one Transfer-Encoding value; empty for an empty list.
std::string_view LastCoding(std::string_view value) {
    std::size_t comma = value.rfind(',');
    return TrimBlanks(comma == value.npos ? value : value.substr(comma + 1));
}

// The header up to its first empty line (ended by a line feed with or without its
// carriage return), as the header reader ends a header: nothing after it is a field.
std::string_view UpToTheEmptyLine(std::string_view header) {
    std::size_t end = std::min(header.find("\n\n"), header.find("\n\r\n"));
    return end == header.npos ? header : header.substr(0, end + 1);
}

}  // namespace

FramingFields ReadFramingFields(std::string_view header) {
    FramingFields f;
    header = UpToTheEmptyLine(header);
    std::string_view line;
    int n = ReadLine(header, &line);  // the start line
    for (std::size_t offset = n > 0 ? static_cast<std::size_t>(n) : header.size();
         (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        std::string_view name, value;
        if (parse_attr(line, &name, &value, ':') != 0) continue;
        if (IsFieldName(name, "Content-Length")) {
            std::string_view digits = TrimBlanks(value);
            int64_t length = -1;
            if (!digits.empty() && digits.size() <= kLengthDigitsLimit && Is_Number(digits) == 1)
                length = ReadDecimal(digits);
            if (length < 0 || (f.hasLength && length != f.length)) f.lengthInvalid = true;
            f.hasLength = true;
            f.length = length;
        } else if (IsFieldName(name, "Transfer-Encoding")) {
            // Codings of several lines form one list; a line without any leaves the last as it was.
            std::string_view last = LastCoding(value);
            if (!TrimBlanks(value).empty()) f.chunkedLast = IsFieldName(last, "chunked");
            f.hasCoding = true;
        }
    }
    return f;
}

AnswerBodyFraming DecideAnswerFraming(std::string_view header) {
    FramingFields f = ReadFramingFields(header);
    AnswerBodyFraming framing;
    if (f.hasCoding) {
        framing.kind = f.chunkedLast ? AnswerBodyFraming::Kind::Chunked : AnswerBodyFraming::Kind::UntilClose;
        framing.dropLength = f.hasLength;
    } else if (f.hasLength) {
        framing.kind = f.lengthInvalid ? AnswerBodyFraming::Kind::Invalid : AnswerBodyFraming::Kind::Length;
        framing.length = f.lengthInvalid ? -1 : f.length;
    }
    return framing;
}
