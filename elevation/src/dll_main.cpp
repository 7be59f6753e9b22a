#include <windows.h>

#include "shell_folder.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // At process exit other libraries may already be gone: free shell32 only on an unload.
    if (reason == DLL_PROCESS_DETACH && !reserved) hexmire::UnbindShell32();
    return TRUE;
}
