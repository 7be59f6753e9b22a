// The ceiling of the agent's design under Wine: the least a Win32 thread-per-connection
// relay does with the same 4,096-byte pieces. It takes absolute-form requests to
// dotted addresses, relays answers by Content-Length, and keeps both connections open.
//   mini_relay <port> [greet | greet-inline]
// greet: each connection's thread only sends "+" and waits for the peer to close, so that
// a client sees when its connection was taken in; greet-inline: the listener sends "+"
// itself and starts no thread (the cost of accepting alone).
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kPiece = 4096;

struct Side {
    SOCKET s = INVALID_SOCKET;
    std::string pending;
    bool Fill() {
        char piece[kPiece];
        int n = recv(s, piece, kPiece, 0);
        if (n <= 0) return false;
        pending.append(piece, static_cast<std::size_t>(n));
        return true;
    }
    bool ReadHeader(std::string *header) {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos)
            if (!Fill()) return false;
        *header = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        return true;
    }
};

// Small pieces go out at once, as the relay sends a header and its body apart.
void NoDelay(SOCKET s) {
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on);
}

bool SendAll(SOCKET s, const char *data, std::size_t length) {
    while (length > 0) {
        int n = send(s, data, static_cast<int>(length < kPiece ? length : kPiece), 0);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

long ContentLength(const std::string &header) {
    std::size_t at = header.find("Content-Length:");
    if (at == std::string::npos) at = header.find("content-length:");
    return at == std::string::npos ? -1 : std::atol(header.c_str() + at + 15);
}

DWORD WINAPI Serve(LPVOID argument) {
    Side client{static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(argument))};
    NoDelay(client.s);
    Side server;
    std::string key, header;
    while (client.ReadHeader(&header)) {
        // "GET http://a.b.c.d:port/path HTTP/1.x"
        std::size_t urlAt = header.find("http://");
        if (urlAt == std::string::npos) break;
        std::size_t hostAt = urlAt + 7, pathAt = header.find('/', hostAt);
        std::string hostPort = header.substr(hostAt, pathAt - hostAt);
        header.erase(urlAt, pathAt - urlAt);
        if (hostPort != key) {
            if (server.s != INVALID_SOCKET) closesocket(server.s);
            server = Side{socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)};
            NoDelay(server.s);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            std::size_t colon = hostPort.find(':');
            to.sin_addr.s_addr = inet_addr(hostPort.substr(0, colon).c_str());
            to.sin_port =
                htons(static_cast<u_short>(colon == std::string::npos ? 80 : std::atoi(hostPort.c_str() + colon + 1)));
            if (connect(server.s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) break;
            key = hostPort;
        }
        if (!SendAll(server.s, header.data(), header.size())) break;
        std::string answer;
        if (!server.ReadHeader(&answer) || !SendAll(client.s, answer.data(), answer.size())) break;
        long remaining = ContentLength(answer);
        if (remaining < 0) break;
        while (remaining > 0) {
            if (server.pending.empty() && !server.Fill()) break;
            std::size_t take = server.pending.size() < static_cast<std::size_t>(remaining)
                                   ? server.pending.size()
                                   : static_cast<std::size_t>(remaining);
            if (!SendAll(client.s, server.pending.data(), take)) break;
            server.pending.erase(0, take);
            remaining -= static_cast<long>(take);
        }
        if (header.find("HTTP/1.0") != std::string::npos) break;
    }
    if (server.s != INVALID_SOCKET) closesocket(server.s);
    closesocket(client.s);
    return 0;
}

// A connection taken in: "+" to the client, then nothing until it closes.
DWORD WINAPI Greet(LPVOID argument) {
    SOCKET s = static_cast<SOCKET>(reinterpret_cast<UINT_PTR>(argument));
    char piece[16];
    if (send(s, "+", 1, 0) == 1)
        while (recv(s, piece, sizeof piece, 0) > 0) {}
    closesocket(s);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    SOCKET listening = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = inet_addr("127.0.0.1");
    at.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
    if (bind(listening, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(listening, SOMAXCONN) != 0)
        return 1;
    const bool greet = argc > 2 && std::strcmp(argv[2], "greet") == 0;
    const bool greetInline = argc > 2 && std::strcmp(argv[2], "greet-inline") == 0;
    for (;;) {
        SOCKET accepted = accept(listening, nullptr, nullptr);
        if (accepted == INVALID_SOCKET) continue;
        if (greetInline) {
            send(accepted, "+", 1, 0);
            closesocket(accepted);
            continue;
        }
        HANDLE thread =
            CreateThread(nullptr, 8192, greet ? Greet : Serve, reinterpret_cast<LPVOID>(accepted), 0, nullptr);
        if (thread)
            CloseHandle(thread);
        else
            closesocket(accepted);
    }
}
