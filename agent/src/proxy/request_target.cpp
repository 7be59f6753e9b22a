#include "request_target.h"

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::size_t AuthorityEnd(std::string_view url) {
    return url.find_first_of("/?#\\");
}

std::string OriginFormTarget(std::string_view afterAuthority) {
    std::string_view path = afterAuthority.substr(0, afterAuthority.find('#'));
    if (path.empty()) return "/";
    if (path.front() == '\\') return "/" + std::string(path.substr(1));
    if (path.front() == '?') return "/" + std::string(path);
    return std::string(path);
}

std::string_view WithoutUserInfo(std::string_view authority) {
    std::size_t at = authority.rfind('@');
    return at == authority.npos ? authority : authority.substr(at + 1);
}

bool IsUsablePort(std::string_view port) {
    if (port.empty() || port.size() > 5) return false;
    unsigned value = 0;
    for (char c : port) {
        if (!IsDigit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

bool NamesOtherScheme(std::string_view target) {
    std::size_t colon = target.find("://");
    if (colon == target.npos || colon == 0 || !IsAsciiLetter(target[0])) return false;
    for (char c : target.substr(0, colon))
        if (!IsAsciiLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.') return false;
    return target.substr(0, colon) != "http";
}
