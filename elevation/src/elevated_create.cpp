// Creation of a COM object with administrator rights through the elevation moniker.
#include <windows.h>
#include <objbase.h>
#include <strsafe.h>

#include "Hexmire.h"

#ifndef _WIN64
static_assert(sizeof(BIND_OPTS3) == 36, "the bind options callers expect on 32-bit Windows");
#endif

extern "C" HRESULT WINAPI CoCreateInstanceAsAdmin(HWND hwnd, const CLSID *clsid, const IID *iid, void **object) {
    if (!clsid || !iid || !object) return E_POINTER;
    wchar_t clsidText[50];
    StringFromGUID2(*clsid, clsidText, 50);
    wchar_t moniker[300];
    const HRESULT formatted = StringCchPrintfW(moniker, 300, L"Elevation:Administrator!new:%s", clsidText);
    if (FAILED(formatted)) return formatted;
    BIND_OPTS3 options{};
    options.cbStruct = sizeof options;
    options.dwClassContext = CLSCTX_LOCAL_SERVER;
    options.hwnd = hwnd;
    return CoGetObject(moniker, &options, *iid, object);
}
