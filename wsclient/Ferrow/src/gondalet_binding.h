// The seven Gondalet exports the control offers, bound once when the control's module
// starts: the library is loaded by its full path from the control's own folder.
#pragma once

#include <windows.h>

#include <string>

namespace ferrow {

struct GondaletEntries {
    using AddParam = int(__stdcall *)(const char *, const char *);
    using UrlCall = int(__stdcall *)(const char *);
    using GetValue = int(__stdcall *)(int, const char *, char *);
    using Close = int(__stdcall *)();

    HMODULE library = nullptr;
    AddParam addParam = nullptr;
    UrlCall qualify = nullptr;
    UrlCall approval = nullptr;
    UrlCall cancel = nullptr;
    GetValue getValue = nullptr;
    Close close = nullptr;
    UrlCall ping = nullptr;
};

const GondaletEntries &Gondalet();

// Loads and binds, once; a missing library or export shows the failure box and leaves
// every entry unbound.
void StartModule();
// Releases the library (not at process end, when it ends by itself).
void EndModule(bool processEnding);

// Where the library is looked for.
std::wstring GondaletPath();

}  // namespace ferrow
