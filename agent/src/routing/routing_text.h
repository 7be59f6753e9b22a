// Small text helpers of the routing files, beside those of http_text.h.
#pragma once

#include <string_view>

#include "http_text.h"

// The text without blanks, tabs, carriage returns and line feeds at either end.
inline std::string_view TrimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    std::size_t start = text.find_first_not_of(kBlanks);
    if (start == text.npos) return {};
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Whole-text comparison ignoring ASCII case.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}
