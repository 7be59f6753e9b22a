// Brisca's inner helpers: its own module, languages and text conversions.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace brisca {

constexpr unsigned short kKorean = 1042;

// Korean (1042, and 0 for "not known") reads string or template n, every other language n + 1.
constexpr unsigned pick_language_id(unsigned short language, unsigned id) {
    return language == kKorean || language == 0 ? id : id + 1;
}

// Brisca.dll itself, where its dialogs and texts live.
HMODULE own_module();

// String id of module in the language, or empty.
std::wstring load_wide(unsigned short language, HMODULE module, unsigned id);

std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);

}  // namespace brisca
