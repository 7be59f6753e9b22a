#include "failure_rules.h"

#include <cctype>
#include <climits>

#include "error_table.h"

namespace gondalet {
namespace {

// atoi's reading: blanks, an optional sign, then digits; anything else ends the number.
int LeadingNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    long long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

struct HresultClass {
    std::string_view text;
    int number;
};

constexpr HresultClass kHresults[] = {
    {"0x800A151E", error_number::kConnectRefused}, {"0x800A151C", error_number::kBadUrl},
    {"0x800A1521", error_number::kNetwork},        {"0x800A1527", error_number::kTimeout},
    {"0x800A1526", error_number::kCertificate},    {"0x80040154", error_number::kNoAgent},
};

constexpr std::size_t kHeaderLimit = 4095;

}  // namespace

int FaultNumber(std::string_view codeText) {
    const auto colon = codeText.find(':');
    return LeadingNumber(colon == std::string_view::npos ? codeText : codeText.substr(colon + 1));
}

std::string FaultText(std::string_view codeText, std::string_view faultString) {
    return "(" + std::string(codeText) + ")" + std::string(faultString);
}

ComFailureClass ClassifyComFailure(const std::optional<std::string> &responseHeader, std::string_view description) {
    ComFailureClass out{error_number::kUnknown, {}};
    if (!responseHeader) return out;
    const std::string_view header = std::string_view(*responseHeader).substr(0, kHeaderLimit);
    out.logLines.push_back("ResponseHTTPHeader=[" + std::string(header) + "]");

    std::string_view statusLine = header.substr(0, header.find('\n'));
    if (!statusLine.empty() && statusLine.back() == '\r') statusLine.remove_suffix(1);
    const auto blank = statusLine.find(' ');
    const int status = blank == std::string_view::npos ? 0 : LeadingNumber(statusLine.substr(blank + 1));
    if (status >= 201) out.logLines.push_back("(FATAL) Response HTTP ErrorCode=[" + std::string(statusLine) + "]");
    if (status == 404 || status == 500 || status == 503) {
        out.number = status;
        return out;
    }
    out.logLines.push_back("(FATAL) com_error=[" + std::string(description) + "]");
    const auto at = description.find("HRESULT=");
    if (at == std::string_view::npos) return out;
    const std::string_view code = description.substr(at + 8, 10);
    for (const auto &entry : kHresults)
        if (code == entry.text) out.number = entry.number;
    return out;
}

}  // namespace gondalet
