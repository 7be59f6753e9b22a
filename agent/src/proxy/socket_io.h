// Plain socket reads and writes with the agent's time limits, riding over the
// "would block" state of non-blocking sockets. Results only: none closes a socket.
#pragma once

#include <winsock2.h>

#include <span>

#include "run_mode.h"
#include "server_link.h"

// Bytes received (> 0); 0 when the peer closed; -1 on time-out or error. Waits as long
// as run's receive limit for seconds.
int SockRecv(SOCKET s, char *buffer, int size, int flags, int seconds, const RunSettings &run);
// Bytes sent (> 0, maybe fewer than length); -1 on time-out or error. A blocked send
// waits run's blocked-wait limit.
int SockSend(SOCKET s, const char *data, int length, int flags, const RunSettings &run);
// 0, or -1 when the switch failed; blocking 0 makes the socket non-blocking.
int SetSocketBlocking(SOCKET s, int blocking);
// Turns off the send delay (TCP_NODELAY): a short write, such as a request after the
// handshake's last flight or an answer's header, leaves at once instead of waiting on the
// peer's acknowledgement of the one before. false when the option could not be set.
bool SendWithoutDelay(SOCKET s);
// Turns the linger time off: a close returns at once and the system still sends what is
// queued, in the background. An accepted socket inherits the listening socket's linger time,
// with which a close waits for a client that has stopped reading (under Wine the server
// process waits, and every program of the prefix with it). false when it could not be set.
bool CloseWithoutWaiting(SOCKET s);
// Makes the socket's close a reset: the peer learns that what it received was cut short,
// which an orderly close would not tell a reader that reads until the close. false when
// it could not be set.
bool ResetOnClose(SOCKET s);
// 1 when every byte was sent (also for a length of 0 or less); -1 otherwise.
int Proxy_Write_Socket(SOCKET s, const char *data, int length, const RunSettings &run);

// Waits until the socket is ready: 1 ready, 0 time-out, -1 the wait failed, -2 the wait
// woke without the socket ready (a failed connect, or only its exception state).
int WaitForSocket(SOCKET s, bool forWrite, int seconds);
constexpr int kSocketWokeNotReady = -2;

// Owns one socket and closes it exactly once.
class SocketOwner {
public:
    explicit SocketOwner(SOCKET s = INVALID_SOCKET) : socket_(s) {}
    SocketOwner(const SocketOwner &) = delete;
    SocketOwner &operator=(const SocketOwner &) = delete;
    ~SocketOwner() { Close(); }
    SOCKET get() const { return socket_; }
    SOCKET release() {
        SOCKET s = socket_;
        socket_ = INVALID_SOCKET;
        return s;
    }
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(release());
    }
    void Reset(SOCKET s) {
        Close();
        socket_ = s;
    }

private:
    SOCKET socket_;
};

// A plain socket as a link: the bottom of every server stack, and the browser's side of
// a connection. Reads and writes with the time limits of its connection's run
// settings; owns the socket.
class SocketLink : public ServerLink {
public:
    SocketLink(SOCKET s, const RunSettings &run) : socket_(s), run_(run) {}
    int Read(std::span<char> out, int seconds) override {
        return SockRecv(socket_.get(), out.data(), static_cast<int>(out.size()), 0, seconds, run_);
    }
    bool Write(std::span<const char> data) override {
        return Proxy_Write_Socket(socket_.get(), data.data(), static_cast<int>(data.size()), run_) == 1;
    }
    void Close() override { socket_.Close(); }
    SocketHandle Socket() const override { return socket_.get(); }

private:
    SocketOwner socket_;
    RunSettings run_;
};
