// The plug-in's side of the agent: starting it when its window is absent and the window
// messages it sends directly (never over the control channel).
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace npkorvan {

// Program Files\Brennic\Pelorin\Pelorin.exe.
std::string AgentProgramPath();

// Starts the agent with an empty command line (web-service mode), hidden, and waits until
// it takes input, then 500 ms more: 0, or -1 when it is not installed or does not start.
int RunAgentProcess();

// Switches the agent's auto-close off when its window exists.
void SendAutoCloseOff();

// Hands a host and port to the agent (kind 99) when its window exists.
void SendHostRegistration(std::string_view host, std::string_view port);

}  // namespace npkorvan
