#include "agent_window.h"

#include <windows.h>

namespace {

constexpr char kAgentWindow[] = "Pelorin";
constexpr DWORD kPollMs = 200;

HWND FindAgentWindow() {
    return FindWindowA(kAgentWindow, kAgentWindow);
}

}  // namespace

bool AgentWindowExists() {
    return FindAgentWindow() != nullptr;
}

bool CloseAgent() {
    HWND agent = FindAgentWindow();
    if (!agent) return false;
    SendMessageA(agent, WM_DESTROY, 0, 0);
    return true;
}

void WaitForAgentToEnd() {
    while (AgentWindowExists()) Sleep(kPollMs);
}
