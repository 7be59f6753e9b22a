#include "texts.h"

#include <atomic>
#include <string>

#include "text_id.h"

namespace {

// Korean texts cross the ANSI APIs in this code page, whatever the system's own.
constexpr UINT kKoreanCodePage = 949;
constexpr int kFatalTextSize = 1024;

HINSTANCE g_textModule;
LANGID g_textLanguage;
bool g_textSourceSet;
std::atomic<HWND> g_agentWindow{nullptr};
std::atomic<bool> g_fatalBoxShown{false};

// The string in the module's resources (not terminated), or an empty view.
std::wstring_view resource_string(HINSTANCE module, UINT id) {
    const wchar_t *text = nullptr;
    // A size of 0 asks for a read-only pointer into the resource itself.
    const int length = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? std::wstring_view(text, static_cast<std::size_t>(length)) : std::wstring_view();
}

// Bytes of text that fit in limit without cutting a double-byte character in two.
int whole_characters(const std::string &text, int limit) {
    int at = 0;
    while (at < static_cast<int>(text.size())) {
        const int width = IsDBCSLeadByteEx(kKoreanCodePage, static_cast<BYTE>(text[at])) ? 2 : 1;
        if (at + width > limit) break;
        at += width;
    }
    return at;
}

}  // namespace

int load_text(LANGID language, HINSTANCE module, UINT id, char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    const std::wstring_view wide = resource_string(module, TextIdForLanguage(language, id));
    if (wide.empty()) return 0;
    const int needed = WideCharToMultiByte(kKoreanCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (needed <= 0) return 0;
    std::string text(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(kKoreanCodePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(), needed, nullptr,
                        nullptr);
    const int copied = whole_characters(text, size - 1);
    text.copy(buffer, static_cast<std::size_t>(copied));
    buffer[copied] = '\0';
    return copied;
}

int LoadTextWide(LANGID language, HINSTANCE module, UINT id, wchar_t *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    const std::wstring_view wide = resource_string(module, TextIdForLanguage(language, id));
    const std::size_t copied = wide.copy(buffer, static_cast<std::size_t>(size - 1));
    buffer[copied] = L'\0';
    return static_cast<int>(copied);
}

void SetTextSource(HINSTANCE module, LANGID language) {
    g_textModule = module;
    g_textLanguage = language;
    g_textSourceSet = true;
}

void SetFatalErrorWindow(HWND window) {
    g_agentWindow = window;
}

int fatal_error_box(UINT id) {
    if (g_fatalBoxShown.exchange(true)) {
        SetActiveWindow(nullptr);
        return 0;
    }
    const HINSTANCE module = g_textSourceSet ? g_textModule : GetModuleHandleW(nullptr);
    const LANGID language = g_textSourceSet ? g_textLanguage : GetSystemDefaultLangID();
    wchar_t text[kFatalTextSize];
    LoadTextWide(language, module, id, text, kFatalTextSize);
    MessageBoxW(nullptr, text, L"Pelorin.exe - Application Program Error", MB_OK | MB_ICONSTOP | MB_SYSTEMMODAL);
    if (HWND window = g_agentWindow.load()) SendMessageW(window, WM_DESTROY, 0, 0);
    return 0;
}
