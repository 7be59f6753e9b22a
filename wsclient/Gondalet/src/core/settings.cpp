#include "settings.h"

namespace gondalet {

bool IsSwitchOn(std::string_view value) {
    return !value.empty() && (value[0] == 'Y' || value[0] == 'y');
}

int ConnectionTimeout(int configured) {
    return configured > 0 ? configured : 30000;
}

std::optional<std::string> ConfigValueOfLine(std::string_view line, std::string_view key) {
    std::string cleaned(line);
    while (!cleaned.empty() && (cleaned.back() == '\r' || cleaned.back() == '\n')) cleaned.pop_back();
    for (char &c : cleaned)
        if (c == '\t') c = ' ';
    if (cleaned.size() <= key.size() || cleaned.compare(0, key.size(), key) != 0 || cleaned[key.size()] != ' ')
        return std::nullopt;
    std::string_view value = std::string_view(cleaned).substr(key.size());
    constexpr std::string_view blanks = " \t\r\n";
    const auto first = value.find_first_not_of(blanks);
    if (first == std::string_view::npos) return std::string();
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    return std::string(value.substr(0, 511));
}

}  // namespace gondalet
