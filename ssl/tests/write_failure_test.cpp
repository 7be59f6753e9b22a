// A client whose write fails over the built-in socket transport: an alert the server has
// already sent names the cause, and nothing else is waited for.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "support/memory_link.h"

#ifdef _WIN32
#include <winsock2.h>
using Socket = SOCKET;
using AddressSize = int;
constexpr int kShutWrite = SD_SEND;
constexpr int kShutBoth = SD_BOTH;
void CloseSocket(Socket s) {
    closesocket(s);
}
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
using AddressSize = socklen_t;
constexpr int kShutWrite = SHUT_WR;
constexpr int kShutBoth = SHUT_RDWR;
void CloseSocket(Socket s) {
    close(s);
}
#endif

namespace ssltest {
namespace {

// A connected pair of loopback TCP sockets.
struct SocketPair {
    Socket ours{}, theirs{};

    SocketPair() {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        Socket listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        AddressSize size = sizeof address;
        bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size);
        ours = socket(AF_INET, SOCK_STREAM, 0);
        connect(ours, reinterpret_cast<sockaddr *>(&address), sizeof address);
        theirs = accept(listener, nullptr, nullptr);
        CloseSocket(listener);
    }
    ~SocketPair() {
        CloseSocket(ours);
        CloseSocket(theirs);
    }

    void ServerSends(const Bytes &bytes) {
        send(theirs, reinterpret_cast<const char *>(bytes.data()), static_cast<int>(bytes.size()), 0);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(ours, &readable);
        timeval wait{5, 0};
        select(static_cast<int>(ours) + 1, &readable, nullptr, nullptr, &wait);
    }
};

// Our client's handshake over the socket after our side can no longer send; the server
// reads nothing and keeps the connection open.
int ConnectAfterSendFailure(SocketPair &pair) {
    SslCallbacks callbacks = full_callbacks();
    callbacks.iocb_recv = nullptr;  // the built-in socket transport
    callbacks.iocb_send = nullptr;
    std::unique_ptr<CTX, CtxDeleter> client(make_client({0x6D}, 0, callbacks));
    shutdown(pair.ours, kShutWrite);
    auto result =
        std::async(std::launch::async, [&] { return KVL_SSL_Connect(client.get(), static_cast<int>(pair.ours)); });
    if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        shutdown(pair.theirs, kShutBoth);  // releases the blocked read before failing
        result.wait();
        ADD_FAILURE() << "the client waited for the server after its write failed";
        return 0;
    }
    return result.get();
}

TEST(WriteFailure, AnAlertThatHasArrivedNamesTheCause) {
    SocketPair pair;
    pair.ServerSends({21, 3, 0, 0, 2, 2, 40});
    EXPECT_EQ(ConnectAfterSendFailure(pair), 39150);
}

TEST(WriteFailure, NothingOrPartOfARecordWaitingIsTheWriteFailure) {
    for (const Bytes &waiting : {Bytes{}, Bytes{21, 3, 0}, Bytes{21, 3, 0, 0, 2, 2}}) {
        SocketPair pair;
        if (!waiting.empty()) pair.ServerSends(waiting);
        EXPECT_EQ(ConnectAfterSendFailure(pair), 39011) << waiting.size() << " bytes waiting";
    }
}

}  // namespace
}  // namespace ssltest
