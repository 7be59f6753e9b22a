// The seven Gondalet exports the control offers, bound each time the control's module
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

// The module's start, when a class object is handed out while the module is not started
// (the first one, and the first after an end when the host kept the file): initialises COM
// for the calling thread, then loads and binds; a missing library or export shows the
// failure box and leaves every entry unbound.
void StartModule();
// The module's end, when the host asks whether the file may be unloaded: with no object or
// server lock left, releases the library and gives the start's COM count back, and answers
// true (the file may go). While that count is owed to another thread, ends nothing and
// answers false. Neither may happen under the loader lock, so DllMain never calls this.
bool EndModuleForUnload();

// Where the library is looked for.
std::wstring GondaletPath();

}  // namespace ferrow
