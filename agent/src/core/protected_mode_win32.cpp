#include <windows.h>

#include "protected_mode.h"

bool IsWindowsNt6OrLater() {
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    OSVERSIONINFOA &info = reinterpret_cast<OSVERSIONINFOA &>(extended);
    if (!GetVersionExA(&info)) {
        info = OSVERSIONINFOA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(&info)) return false;
    }
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 6;
}

int IsIEProtectedMode() {
    if (!IsWindowsNt6OrLater()) return 0;
    HMODULE ieframe = LoadLibraryA("ieframe.dll");
    if (!ieframe) return 1;
    using IsProtectedFn = HRESULT(WINAPI *)(BOOL *);
    auto isProtected =
        reinterpret_cast<IsProtectedFn>(reinterpret_cast<void *>(GetProcAddress(ieframe, "IEIsProtectedModeProcess")));
    int answer = 1;
    if (isProtected) {
        BOOL inProtectedMode = FALSE;
        if (SUCCEEDED(isProtected(&inProtectedMode))) answer = inProtectedMode ? 1 : 0;
    }
    FreeLibrary(ieframe);
    return answer;
}
