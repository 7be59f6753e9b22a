#include "log_mask.h"

#include "http_text.h"

namespace {

constexpr std::string_view kMask = "***";
constexpr std::string_view kSecretFields[] = {"Authorization", "Proxy-Authorization", "Cookie"};

bool IsSecretField(std::string_view name) {
    for (std::string_view field : kSecretFields)
        if (IsFieldName(name, field)) return true;
    return false;
}

// The authority that begins at start: the text from *from up to its end goes to out,
// with the password of its user information (which ends at the last "@") masked.
void MaskAuthority(std::string_view line, std::size_t start, std::size_t *from, std::string *out) {
    std::size_t end = line.find_first_of("/?# \t", start);
    if (end == line.npos) end = line.size();
    std::string_view authority = line.substr(start, end - start);
    std::size_t at = authority.rfind('@');
    std::size_t colon = at == authority.npos ? authority.npos : authority.substr(0, at).find(':');
    if (colon != authority.npos) {
        out->append(line.substr(*from, start + colon + 1 - *from)).append(kMask);
        *from = start + at;
    } else {
        out->append(line.substr(*from, end - *from));
        *from = end;
    }
}

// One line without its line end: a secret field keeps only its name.
void AppendMaskedLine(std::string_view line, std::string *out) {
    std::size_t colon = line.find(':');
    if (colon != line.npos && IsSecretField(line.substr(0, colon))) {
        out->append(line.substr(0, colon + 1)).append(" ").append(kMask);
        return;
    }
    // Each "://" starts an authority, and so does a request target without a scheme.
    std::size_t from = 0;
    std::size_t blank = line.find(' ');
    if (blank != line.npos && line.find(':') > blank) {
        std::string_view target = line.substr(blank + 1);
        if (target.find("://") >= target.find_first_of("/?# \t")) MaskAuthority(line, blank + 1, &from, out);
    }
    for (std::size_t scheme; (scheme = line.find("://", from)) != line.npos;)
        MaskAuthority(line, scheme + 3, &from, out);
    out->append(line.substr(from));
}

}  // namespace

std::string MaskedForLog(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::size_t next = end == text.npos ? text.size() : end + 1;
        std::string_view line = text.substr(0, next);
        std::size_t body = line.find_last_not_of("\r\n");
        std::string_view ending = line.substr(body == line.npos ? 0 : body + 1);
        AppendMaskedLine(line.substr(0, line.size() - ending.size()), &out);
        out.append(ending);
        text.remove_prefix(next);
    }
    return out;
}
