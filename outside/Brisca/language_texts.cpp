// The language of the dialogs and texts, and strings read by the Korean-n / English-n+1 rule.
#include <windows.h>

#include <string>
#include <string_view>

#include "Brisca.h"
#include "brisca_texts.h"

namespace {

// Korean texts cross the ANSI interface in this code page, whatever the system's own.
constexpr UINT kKoreanCodePage = 949;

std::wstring_view resource_string(HMODULE module, UINT id) {
    const wchar_t *text = nullptr;
    // A size of 0 asks for a read-only pointer into the resource itself.
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring_view(text, static_cast<size_t>(length)) : std::wstring_view();
}

// Bytes of text that fit in limit without cutting a double-byte character in two.
int whole_characters(std::string_view text, int limit) {
    int at = 0;
    while (at < static_cast<int>(text.size())) {
        const int width = IsDBCSLeadByteEx(kKoreanCodePage, static_cast<BYTE>(text[at])) ? 2 : 1;
        if (at + width > limit) break;
        at += width;
    }
    return at;
}

}  // namespace

namespace brisca {

HMODULE own_module() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&own_module), &module);
    return module;
}

std::wstring wide_from_utf8(std::string_view text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length > 0 ? length : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::wstring load_wide(unsigned short language, HMODULE module, unsigned id) {
    return std::wstring(resource_string(module, pick_language_id(language, id)));
}

}  // namespace brisca

extern "C" unsigned short BNDLG_GetLanguage(void) {
    return GetSystemDefaultLangID();
}

extern "C" int BNDLG_LoadStringLang(unsigned short language, void *module, unsigned int id, char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    const std::wstring_view wide =
        resource_string(static_cast<HMODULE>(module), brisca::pick_language_id(language, id));
    if (wide.empty()) return 0;
    const int needed = WideCharToMultiByte(kKoreanCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) return 0;
    std::string text(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(kKoreanCodePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), needed, nullptr,
                        nullptr);
    const int copied = whole_characters(text, size - 1);
    text.copy(buffer, static_cast<size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}
