#include "control_registration.h"

#include <windows.h>
#include <objbase.h>

ControlCall CallControlEntry(const std::string &path, const char *entry) {
    HMODULE library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!library) return ControlCall::NotLoaded;
    using Entry = HRESULT(STDAPICALLTYPE *)();
    const auto function = reinterpret_cast<Entry>(reinterpret_cast<void *>(GetProcAddress(library, entry)));
    ControlCall result = ControlCall::NoEntry;
    if (function) {
        // Registration writes the type library through COM.
        const HRESULT com = CoInitialize(nullptr);
        result = SUCCEEDED(function()) ? ControlCall::Done : ControlCall::Failed;
        if (SUCCEEDED(com)) CoUninitialize();
    }
    FreeLibrary(library);
    return result;
}
