// The hidden agent window: class and title "Pelorin", found by every launcher.
#pragma once

#include <windows.h>

ATOM RegisterAgentClass(HINSTANCE instance);
// Creates the window hidden (WM_CREATE starts the agent's threads); 1, or 0 when it
// could not be created or a shutdown began during its creation.
int CreateAgentWindow(HINSTANCE instance, int showFlag);
LRESULT CALLBACK AgentWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the messages of this thread, with accelerator table 109 (Alt+"/" and Alt+"?"
// open the About box), until the quit message; returns its value.
int RunAgentMessageLoop(HINSTANCE instance);
