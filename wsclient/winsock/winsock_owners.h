// Owners of a WinSock start-up and of one socket, for the web-service client's senders.
#pragma once

#include <winsock2.h>

namespace wsnet {

class WinsockSession {
public:
    explicit WinsockSession(WORD version) {
        WSADATA data;
        started_ = WSAStartup(version, &data) == 0;
    }
    ~WinsockSession() {
        if (started_) WSACleanup();
    }
    WinsockSession(const WinsockSession &) = delete;
    WinsockSession &operator=(const WinsockSession &) = delete;
    bool started() const { return started_; }

private:
    bool started_ = false;
};

class Socket {
public:
    explicit Socket(SOCKET s) : socket_(s) {}
    ~Socket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    SOCKET get() const { return socket_; }

private:
    SOCKET socket_;
};

}  // namespace wsnet
