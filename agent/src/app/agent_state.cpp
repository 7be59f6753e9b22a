#include "agent_state.h"

#include <cctype>
#include <string_view>

WORD SystemLanguage = 0;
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
