// Small text helpers of the routing files, beside those of http_text.h.
#pragma once

#include <string_view>

#include "http_text.h"

// Whole-text comparison ignoring ASCII case.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}
