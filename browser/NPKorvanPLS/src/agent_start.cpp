#include "agent_start.h"

#include "agent_blocks.h"
#include "agent_messenger_win32.h"
#include "agent_text.h"

namespace npkorvan {
namespace {

constexpr DWORD kSettleMilliseconds = 500;

}  // namespace

std::string AgentProgramPath() {
    return agentlink::ProgramFilesFolder() + "\\Brennic\\Pelorin\\Pelorin.exe";
}

int RunAgentProcess() {
    const std::string program = AgentProgramPath();
    if (GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION process{};
    char commandLine[1] = "";  // no arguments: the agent runs in web-service mode
    if (!CreateProcessA(program.c_str(), commandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    WaitForInputIdle(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    Sleep(kSettleMilliseconds);
    return 0;
}

void SendAutoCloseOff() {
    if (HWND agent = agentlink::FindAgentWindow()) SendMessageA(agent, agentlink::kProxyAutoCloseOff, 0, 0);
}

void SendHostRegistration(std::string_view host, std::string_view port) {
    HWND agent = agentlink::FindAgentWindow();
    if (!agent) return;
    browser::HostBlock block = browser::HostRegistrationBlock(host, port);
    COPYDATASTRUCT copy{};
    copy.dwData = browser::kCopyDataHostPort;
    copy.cbData = static_cast<DWORD>(block.size());
    copy.lpData = block.data();
    SendMessageA(agent, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
}

}  // namespace npkorvan
