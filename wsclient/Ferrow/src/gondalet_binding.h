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

// The module's start, once for each time the module is in use (after its first class
// object is handed out): initialises COM for the calling thread, unless the count of an
// earlier start is still owed, then loads and binds; a missing library or export shows the
// failure box and leaves every entry unbound.
void StartModule();
// The module's end, once nothing of it is in use (its last object or server lock gone, or
// the host asking whether it may be unloaded): releases the library, and gives the start's
// COM count back when it runs on the thread that took it; elsewhere the count stays owed
// until the end runs there. Neither may happen under the loader lock, so DllMain never
// calls this.
void EndModule();

// Where the library is looked for.
std::wstring GondaletPath();

}  // namespace ferrow
