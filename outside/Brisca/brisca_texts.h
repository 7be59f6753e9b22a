// Brisca's inner helpers for texts and languages.
#pragma once

#include <windows.h>

#include <string>

namespace brisca {

constexpr unsigned short kKorean = 1042;

// Korean (1042, and 0 for "not known") reads string n, every other language n + 1.
constexpr unsigned pick_language_id(unsigned short language, unsigned id)
{
    return language == kKorean || language == 0 ? id : id + 1;
}

// String id of module in the language, or empty.
std::wstring load_wide(unsigned short language, HMODULE module, unsigned id);

}  // namespace brisca
