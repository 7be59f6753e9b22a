// Tamsel's side of the agent: finding its window, starting it in browser mode, and
// sending it messages through the agent messenger shared with the web-service client.
#pragma once

#include <windows.h>

#include <string>

namespace tamsel {

// The agent's window exists at this moment.
bool AgentPresent();

// The agent's folder under Program Files, with its trailing backslash.
std::string AgentFolder();

// Starts Pelorin.exe "WEBBROWSER" through the shell and waits until it takes input, then
// 500 ms more; -1 (after the "_access error !" box) when the program is not installed.
int LaunchAgent();

// Sends one message when the agent's window exists; nothing otherwise.
void SendToAgent(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
void SendCopyDataToAgent(unsigned long kind, const void *data, DWORD size);

}  // namespace tamsel
