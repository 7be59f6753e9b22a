#include "agent_state.h"

#include <cctype>
#include <string_view>

int RunMode = kWebServiceMode;
int WindowsFamily = kWindowsNt;
WORD SystemLanguage = 0;
volatile LONG KeepAliveSwitch = 1;
volatile LONG AutoCloseFlag = 0;
HINSTANCE AgentInstance = nullptr;
HWND AgentWindow = nullptr;
char AgentWindowTitle[100] = "";
char AgentClassName[100] = "";

int RunModeFromCommandLine(const char *commandLine) {
    constexpr std::string_view browserWord = "WEBBROWSER";
    const std::string_view given = commandLine ? commandLine : "";
    if (given.size() != browserWord.size()) return kWebServiceMode;
    for (size_t i = 0; i < given.size(); ++i) {
        const auto c = static_cast<unsigned char>(given[i]);
        if (std::toupper(c) != browserWord[i]) return kWebServiceMode;
    }
    return kBrowserMode;
}

int WindowsFamilyFromVersion(DWORD version) {
    if (!(version & 0x80000000u)) return kWindowsNt;
    return LOBYTE(LOWORD(version)) < 4 ? kWin32s : kWindows9x;
}

int IsIEProtectedMode() {
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    OSVERSIONINFOA &info = reinterpret_cast<OSVERSIONINFOA &>(extended);
    if (!GetVersionExA(&info)) {
        info = OSVERSIONINFOA{};
        info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!GetVersionExA(&info)) return 0;
    }
    if (info.dwPlatformId != VER_PLATFORM_WIN32_NT || info.dwMajorVersion < 6) return 0;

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
