// Load and unload entry point of KorvanCrypto_v20.dll: remembers the module handle, by
// which the external cipher modules are found beside the library.
#include <windows.h>

#include "module_handle.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) korvan::crypto::g_libraryModule = instance;
    return TRUE;
}
