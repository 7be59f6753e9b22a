/*
 * Loads the installer's texts from the executable's string table. Each text has a Korean entry,
 * and the English one sits at the next identifier; which one is used depends on the system's
 * default language.
 */
#include "setup_texts.h"

#include <windows.h>

#include "resource_ids.h"

namespace {

constexpr LANGID kKorean = 1042;

std::wstring LoadText(UINT koreanId) {
    const UINT id = SystemLanguageIsKorean() ? koreanId : koreanId + 1;
    const wchar_t *text = nullptr;
    // With a zero buffer size LoadStringW hands out the resource's own text, uncut.
    const int length = LoadStringW(GetModuleHandleW(nullptr), id, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

}  // namespace

bool SystemLanguageIsKorean() {
    return GetSystemDefaultLangID() == kKorean;
}

std::wstring MessageText(SetupMessage message) {
    // Each kind takes two identifiers. For example, message 20 is IDS_MESSAGE_BASE + 40 in Korean
    // and + 41 in English.
    return LoadText(IDS_MESSAGE_BASE + 2 * static_cast<UINT>(message));
}

std::wstring UninstallConfirmText() {
    return LoadText(IDS_UNINSTALL_CONFIRM);
}

std::wstring ProgressText(bool uninstall, int step) {
    return LoadText((uninstall ? IDS_UNINSTALL_STEP_BASE : IDS_INSTALL_STEP_BASE) + 2 * step);
}
