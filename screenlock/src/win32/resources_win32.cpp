#include "resources_win32.h"

namespace dornell::win32 {

namespace {

constexpr LANGID kKorean = MAKELANGID(LANG_KOREAN, SUBLANG_KOREAN);

const void *FindInLanguage(LPCSTR type, LPCSTR name) {
    const HMODULE module = OwnModule();
    const HRSRC found = FindResourceExA(module, type, name, kKorean);
    const HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
    return loaded ? LockResource(loaded) : nullptr;
}

}  // namespace

HMODULE OwnModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&OwnModule), &module);
    return module;
}

const DLGTEMPLATE *DialogTemplate(int id) {
    return static_cast<const DLGTEMPLATE *>(FindInLanguage(RT_DIALOG, MAKEINTRESOURCEA(id)));
}

std::wstring LoadText(UINT id) {
    // A string table block holds 16 strings, each a length and that many UTF-16 units.
    const auto *entry = static_cast<const WCHAR *>(FindInLanguage(RT_STRING, MAKEINTRESOURCEA(id / 16 + 1)));
    if (!entry) return {};
    for (UINT skip = id % 16; skip > 0; --skip) entry += 1 + *entry;
    return std::wstring(entry + 1, *entry);
}

}  // namespace dornell::win32
