#include "netscape_window_title.h"

#include <algorithm>
#include <cctype>

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

std::string_view TitleSuffix(std::string_view title) {
    std::size_t dash = title.rfind('-');
    if (dash == title.npos) return title;
    return title.substr(std::min(title.size(), dash + 2));
}

bool IsNetscapeWindowTitle(std::string_view title) {
    if (title.find("Netscape") == title.npos) return false;
    std::string_view suffix = TitleSuffix(title);
    if (EqualNoCase(suffix, "Netscape")) return true;
    return title.find("Netscape 6") != title.npos && EqualNoCase(suffix, "Netscape 6");
}
