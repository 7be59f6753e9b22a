#include "agent_launch.h"

#include <shellapi.h>

#include "agent_messenger_win32.h"
#include "agent_text.h"

namespace tamsel {
namespace {

// The control reaches the agent on this PC only.
agentlink::MessengerOptions Options() {
    agentlink::MessengerOptions options;
    options.controlHost = "127.0.0.1";
    return options;
}

constexpr DWORD kSettleMilliseconds = 500;

}  // namespace

bool AgentPresent() {
    return agentlink::FindAgentWindow() != nullptr;
}

std::string AgentFolder() {
    return agentlink::ProgramFilesFolder() + "\\Brennic\\Pelorin\\";
}

int LaunchAgent() {
    const std::string program = AgentFolder() + "Pelorin.exe";
    if (GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) {
        MessageBoxA(nullptr, "_access error !", "Tamsel", MB_OK);
        return -1;
    }
    SHELLEXECUTEINFOA start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = "open";
    start.lpFile = program.c_str();
    start.lpParameters = "WEBBROWSER";
    start.lpDirectory = "";
    start.nShow = SW_SHOWNORMAL;
    // A start that fails is not reported: the page carries on and later calls look for
    // the window again.
    if (ShellExecuteExA(&start) && start.hProcess) {
        WaitForInputIdle(start.hProcess, INFINITE);
        CloseHandle(start.hProcess);
    }
    Sleep(kSettleMilliseconds);
    return 0;
}

void SendToAgent(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!AgentPresent()) return;
    agentlink::AgentMessenger(Options(), message, wParam, nullptr, lParam);
}

void SendCopyDataToAgent(unsigned long kind, const void *data, DWORD size) {
    if (!AgentPresent()) return;
    COPYDATASTRUCT block{};
    block.dwData = kind;
    block.cbData = size;
    block.lpData = const_cast<void *>(data);
    agentlink::AgentMessenger(Options(), agentlink::kWmCopyData, 0, &block, 0);
}

}  // namespace tamsel
