#include "notice_client.h"

#include <winsock2.h>
#include <windows.h>

#include <utility>

namespace dornell::notice {

namespace {

HANDLE g_libraryMutex = nullptr;

class Socket final : public LineStream {
public:
    Socket() : socket_(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {}
    ~Socket() override { Close(); }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;

    bool Valid() const { return socket_ != INVALID_SOCKET; }
    bool Connect(const sockaddr_in &address) {
        return ::connect(socket_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    }
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(std::exchange(socket_, INVALID_SOCKET));
    }
    void Renew() {
        Close();
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    }

    int Send(const char *data, int length) override { return ::send(socket_, data, length, 0); }
    int Receive(char &byte) override { return ::recv(socket_, &byte, 1, 0); }

private:
    SOCKET socket_;
};

class MutexHold {
public:
    explicit MutexHold(HANDLE mutex) : mutex_(mutex) { WaitForSingleObject(mutex_, INFINITE); }
    ~MutexHold() { ReleaseMutex(mutex_); }
    MutexHold(const MutexHold &) = delete;
    MutexHold &operator=(const MutexHold &) = delete;

private:
    HANDLE mutex_;
};

bool ConnectToListener(Socket &socket, const NoticeTarget &target) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(target.address);
    address.sin_port = htons(target.port);

    MutexHold hold(g_libraryMutex);
    bool first = true;
    const auto attempt = [&] {
        if (!std::exchange(first, false)) socket.Renew();
        if (!socket.Valid()) return Attempt::NoSocket;
        return socket.Connect(address) ? Attempt::Connected : Attempt::Refused;
    };
    const auto pause = [&](std::chrono::milliseconds wait) {
        const DWORD ms = static_cast<DWORD>(wait.count());
        if (!target.stopEvent) {
            Sleep(ms);
            return true;
        }
        return WaitForSingleObject(static_cast<HANDLE>(target.stopEvent), ms) == WAIT_TIMEOUT;
    };
    return ConnectWithRetries(target.plan, attempt, pause);
}

}  // namespace

bool CreateLibraryMutex() {
    g_libraryMutex = CreateMutexA(nullptr, FALSE, nullptr);
    return g_libraryMutex != nullptr;
}

void CloseLibraryMutex() {
    if (g_libraryMutex) CloseHandle(std::exchange(g_libraryMutex, nullptr));
}

int NotifyProcessDel(const NoticeTarget &target) {
    Socket socket;
    if (!socket.Valid()) return -1;
    if (!ConnectToListener(socket, target)) return -1;
    return ExchangeProcessDel(socket);
}

}  // namespace dornell::notice
