// Plain names for table cases in test listings (CTest takes them into its test names).
#pragma once

#include <cctype>
#include <string>
#include <string_view>

inline std::string CaseName(std::string_view text, std::size_t limit = 48) {
    std::string name;
    for (char c : text.substr(0, limit)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}
