// Which string of the pair a language reads: Korean at id, English at id + 1.
#pragma once

constexpr unsigned short kKoreanLanguageId = 1042;

// Language 1042, and 0 (not yet known), read the Korean text.
constexpr unsigned TextIdForLanguage(unsigned short language, unsigned id) {
    return language == kKoreanLanguageId || language == 0 ? id : id + 1;
}
