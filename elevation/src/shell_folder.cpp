#include "shell_folder.h"

#include <windows.h>

#include "Hexmire.h"

namespace {

using GetFolderPathFn = HRESULT(WINAPI *)(HWND, int, HANDLE, DWORD, LPSTR);

HMODULE g_shell32 = nullptr;
GetFolderPathFn g_getFolderPath = nullptr;

// 1 when SHGetFolderPathA is bound; shell32 stays loaded either way.
int BindShell32() {
    if (g_shell32) hexmire::UnbindShell32();
    g_shell32 = LoadLibraryA("shell32.dll");
    if (!g_shell32) return 0;
    g_getFolderPath =
        reinterpret_cast<GetFolderPathFn>(reinterpret_cast<void *>(GetProcAddress(g_shell32, "SHGetFolderPathA")));
    return g_getFolderPath ? 1 : 0;
}

}  // namespace

namespace hexmire {

int UnbindShell32() {
    if (!g_shell32) return 1;
    if (!FreeLibrary(g_shell32)) return 0;
    g_shell32 = nullptr;
    g_getFolderPath = nullptr;
    return 1;
}

}  // namespace hexmire

extern "C" int WINAPI kwSHGetFolderPath(HWND hwnd, int folder, HANDLE token, DWORD flags, char *path) {
    if (!g_getFolderPath && !BindShell32()) return 0;
    return g_getFolderPath(hwnd, folder, token, flags, path) >= 0 ? 1 : 0;
}
