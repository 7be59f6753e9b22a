#include "agent_messenger_win32.h"

#include <winsock2.h>

#include "agent_text.h"
#include "install_dir.h"
#include "protected_mode.h"
#include "winsock_owners.h"

namespace agentlink {
namespace {

constexpr int kConnectAttempts = 3;
constexpr int kSendAttempts = 3;

void Report(const MessengerOptions &options, const char *text) {
    if (options.socketError) options.socketError(text);
}

// WinSock 1.1 is all the control-channel text needs.
constexpr WORD kWinsockVersion = MAKEWORD(1, 1);

SOCKET NewTcpSocket() {
    return ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
}

bool ConnectTo(SOCKET s, const std::string &host, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = inet_addr(host.c_str());
    return address.sin_addr.s_addr != INADDR_NONE &&
           connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
}

}  // namespace

HWND FindAgentWindow() {
    return FindWindowA("Pelorin", "Pelorin");
}

std::string ProgramFilesFolder() {
    char folder[kPathBufferSize] = "";
    GetProgramFilesDir(folder, sizeof folder);
    return folder;
}

int AgentMessenger(const MessengerOptions &options, UINT message, WPARAM wParam, const COPYDATASTRUCT *copyData,
                   LPARAM lParam) {
    if (IsIEProtectedMode() != 0) {
        CopyDataView view{};
        if (copyData) {
            view.kind = static_cast<unsigned long>(copyData->dwData);
            view.byteCount = copyData->cbData;
            view.bytes =
                std::string_view(static_cast<const char *>(copyData->lpData), copyData->lpData ? copyData->cbData : 0);
        }
        const std::string text = ControlChannelText(message, static_cast<std::int32_t>(wParam),
                                                    copyData ? &view : nullptr, static_cast<std::int32_t>(lParam));
        SendAgentText(options, options.controlHost, kControlChannelPort, text);
        return 0;
    }
    HWND agent = FindAgentWindow();
    if (!agent) {
        Sleep(500);
        agent = FindAgentWindow();
        if (!agent) return 0;
    }
    const auto shaped =
        ShapeWindowMessage(message, static_cast<std::intptr_t>(wParam), static_cast<std::intptr_t>(lParam),
                           reinterpret_cast<std::intptr_t>(copyData));
    if (shaped) SendMessageA(agent, message, static_cast<WPARAM>(shaped->wParam), static_cast<LPARAM>(shaped->lParam));
    return 0;
}

int SendAgentText(const MessengerOptions &options, const std::string &host, int port, const std::string &text) {
    wsnet::WinsockSession winsock(kWinsockVersion);
    if (!winsock.started()) {
        Report(options, "WSAStartup error");
        return -1;
    }
    // A socket whose connection failed is not used again: each attempt has its own.
    for (int attempt = 1;; ++attempt) {
        wsnet::Socket socket(NewTcpSocket());
        if (socket.get() == INVALID_SOCKET) {
            Report(options, "socket error");
            return -1;
        }
        if (ConnectTo(socket.get(), host, port)) {
            for (int sends = 0; sends < kSendAttempts; ++sends)
                if (send(socket.get(), text.data(), static_cast<int>(text.size()), 0) != SOCKET_ERROR) return 0;
            return -1;
        }
        Report(options, "Connect error!");
        Sleep(1000);
        if (attempt == kConnectAttempts) return -1;
    }
}

int ConnectOnce(const MessengerOptions &options, const std::string &host, int port) {
    wsnet::WinsockSession winsock(kWinsockVersion);
    if (!winsock.started()) {
        Report(options, "WSAStartup error");
        return -1;
    }
    wsnet::Socket socket(NewTcpSocket());
    if (socket.get() == INVALID_SOCKET) {
        Report(options, "socket error");
        return -1;
    }
    if (ConnectTo(socket.get(), host, port)) return 0;
    Report(options, "socket Connect error!");
    Sleep(1000);
    return -1;
}

}  // namespace agentlink
