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

// The module's start, once: initialises COM for the calling thread, then loads and binds;
// a missing library or export shows the failure box and leaves every entry unbound.
void StartModule();
// The module's end: releases the library, then ends the start's COM initialisation when
// it runs on the thread that started the module (neither at process end, when both end by
// themselves).
void EndModule(bool processEnding);

// Where the library is looked for.
std::wstring GondaletPath();

}  // namespace ferrow
