#include "agent_link_win32.h"

#include <windows.h>
#include <shellapi.h>

#include "agent_messenger_win32.h"
#include "agent_text.h"
#include "library_win32.h"
#include "log_win32.h"
#include "text_format.h"

namespace gondalet {
namespace {

constexpr int kWindowPolls = 50;

agentlink::MessengerOptions Messenger() {
    agentlink::MessengerOptions options;
    options.controlHost = LibrarySettings().ipAddr;
    options.socketError = [](const std::string &text) { Trace("Socket error[" + text + "]"); };
    return options;
}

int HandleNumber(HWND window) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(window));
}

// Starts the agent in web-service mode when its window is absent: 1, or -1.
int ProxyLaunch() {
    if (agentlink::FindAgentWindow()) return 1;
    const Settings &settings = LibrarySettings();
    const std::string path = (settings.agentFolder + "Pelorin.exe").substr(0, MAX_PATH - 1);
    LogWrite("Pelorin start path=[" + path + "]");
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        LogWrite("(Error) Pelorin.exe Not Found[" + path + "]");
        return -1;
    }
    SHELLEXECUTEINFOA launch{};
    launch.cbSize = sizeof launch;
    launch.lpFile = path.c_str();
    launch.lpParameters = "OSTREL_GONDALET";
    if (settings.osMajorVersion >= 6) {
        // Elevated where the system asks for it, without a window or error boxes.
        launch.lpVerb = "runas";
        launch.nShow = SW_HIDE;
        launch.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_FLAG_DDEWAIT;
    } else {
        launch.lpVerb = "open";
        launch.nShow = SW_SHOWNORMAL;
        launch.fMask = SEE_MASK_NOCLOSEPROCESS;
    }
    if (!ShellExecuteExA(&launch)) {
        LogWrite("(FATAL)Pelorin실행오류[" + path + "]");
        return -1;
    }
    const long process = static_cast<long>(reinterpret_cast<std::intptr_t>(launch.hProcess));
    if (launch.hProcess) {
        WaitForInputIdle(launch.hProcess, INFINITE);
        CloseHandle(launch.hProcess);
    }
    Sleep(300);
    LogWrite(Format("Pelorin Execute success(%ld)", process));
    return 1;
}

void SignOff(const char *missingWarning) {
    const DWORD processId = GetCurrentProcessId(), threadId = GetCurrentThreadId();
    if (HWND agent = agentlink::FindAgentWindow()) {
        agentlink::AgentMessenger(Messenger(), agentlink::kProxyClose, processId, nullptr, threadId);
        LogWrite(Format("WM_PROXY_CLOSE( %u ), pHND( %d ), pid( %lu ), threadID( %lu )", agentlink::kProxyClose,
                        HandleNumber(agent), processId, threadId));
    } else {
        LogWrite(missingWarning);
    }
    EngineObjects &engine = Engine();
    engine.cookies.session.clear();
    engine.cookies.count.clear();
    engine.connector.reset();
    Sleep(300);
    LogWrite(kDashLine);
}

}  // namespace

int ProxyStart() {
    const DWORD processId = GetCurrentProcessId(), threadId = GetCurrentThreadId();
    AgentLinkState &link = AgentLink();
    if (HWND found = agentlink::FindAgentWindow()) {
        Trace(Format("Proxy Handle old(%d) new(%d)", HandleNumber(link.rememberedWindow), HandleNumber(found)));
        if (found == link.rememberedWindow) return 1;
    } else if (ProxyLaunch() == -1) {
        return -1;
    }
    for (int poll = 1;; ++poll) {
        link.rememberedWindow = agentlink::FindAgentWindow();
        if (link.rememberedWindow) break;
        if (poll == kWindowPolls) {
            LogWrite("Proxy Start Handle Not Found.");
            return 1;
        }
        Sleep(100);
    }
    agentlink::AgentMessenger(Messenger(), agentlink::kProxyWsAutoClose, 0, nullptr, 0);
    Sleep(500);
    agentlink::AgentMessenger(Messenger(), agentlink::kProxyStart, processId, nullptr, threadId);
    LogWrite(Format("Proxy Start Handle (%d, %lu, %lu)", HandleNumber(link.rememberedWindow), processId, threadId));
    return 1;
}

void ProxyStop() {
    SignOff("(WARNING) Proxy Handle Not Found.");
}
void ProxyStopAtExit() {
    SignOff("(WARNING) Proxy  Handle Not Found.");
}

int CloseLogUI() {
    agentlink::AgentMessenger(Messenger(), agentlink::kProxyCloseCertDialog, 0, nullptr, 0);
    return 0;
}

int SocketCom(const std::string &host, int port, const std::string &text) {
    const std::string where = Format("[%s:%d]", host.c_str(), port);
    LogWrite("Proxy  connect Try... " + where);
    const int result = agentlink::SendAgentText(Messenger(), host, port, text);
    if (result < 0) {
        LogWrite("Proxy  connect fail " + where);
        return result;
    }
    LogWrite("Proxy  connect success " + where);
    return 0;
}

int TestProxyConnection(const std::string &host, int port) {
    LogWrite(Format("Proxy  connect Try... [%s:%d]", host.c_str(), port));
    if (agentlink::ConnectOnce(Messenger(), host, port) != 0) {
        LogWrite("Proxy  connect fail.");
        return -1;
    }
    LogWrite("Proxy  connect success.");
    return 0;
}

}  // namespace gondalet
