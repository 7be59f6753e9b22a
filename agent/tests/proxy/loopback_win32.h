// Loopback sockets for the tests of the Winsock half: Windows Sockets started for the
// test's lifetime, and a connected pair of sockets on 127.0.0.1.
#pragma once

#include <winsock2.h>

#include <string>

#include "socket_io.h"

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~Winsock() { WSACleanup(); }
};

// A connected pair of loopback sockets.
struct SocketPair {
    SocketOwner ours;
    SocketOwner theirs;
    SocketPair() {
        SocketOwner listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener.get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener.get(), 1);
        int size = sizeof address;
        getsockname(listener.get(), reinterpret_cast<sockaddr *>(&address), &size);
        ours.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        connect(ours.get(), reinterpret_cast<sockaddr *>(&address), sizeof address);
        theirs.Reset(accept(listener.get(), nullptr, nullptr));
    }
};

inline void SendAll(SOCKET s, const std::string &text) {
    Proxy_Write_Socket(s, text.data(), static_cast<int>(text.size()));
}

// Everything until the peer closes or a second passes without a byte.
inline std::string ReceiveAvailable(SOCKET s) {
    std::string text;
    char buffer[1024];
    while (WaitForSocket(s, false, 1) == 1) {
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}
