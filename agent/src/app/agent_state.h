// Process-wide values of the agent, set during start-up and read by the window
// procedure, the dialogs and the connection threads.
#pragma once

#include <windows.h>

#include "run_mode.h"

enum : WORD { kKoreanLanguage = 1042 };

// 0 until start-up reads it; 0 selects the Korean texts like 1042.
extern WORD SystemLanguage;
extern volatile LONG AutoCloseFlag;
extern HINSTANCE AgentInstance;
extern HWND AgentWindow;
extern char AgentWindowTitle[100];
extern char AgentClassName[100];

inline bool IsKoreanSystem() {
    return SystemLanguage == kKoreanLanguage;
}

// The command line (program path already removed) compared whole, ignoring case.
int RunModeFromCommandLine(const char *commandLine);
// Windows family from the version word of GetVersion.
int WindowsFamilyFromVersion(DWORD version);
