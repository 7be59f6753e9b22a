#include "socket_io.h"

#include <exception>

#include "log.h"

int WaitForSocket(SOCKET s, bool forWrite, int seconds) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    timeval limit{seconds, 0};
    // A failed non-blocking connect shows in the exception set, not the write set.
    int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, &limit);
    if (n == 0) return 0;
    if (n < 0) return -1;
    if (FD_ISSET(s, &failed) || !FD_ISSET(s, &ready)) return kSocketWokeNotReady;
    return 1;
}

int SockRecv(SOCKET s, char *buffer, int size, int flags, int seconds, const RunSettings &run) {
    for (;;) {
        log_write(2, "================RECV()=======================");
        // Bytes already waiting are taken without the wait, which costs a round trip of its own.
        u_long waiting = 0;
        int wait = ioctlsocket(s, FIONREAD, &waiting) == 0 && waiting > 0
                       ? 1
                       : WaitForSocket(s, false, run.receiveLimitSeconds(seconds));
        if (wait == 0) {
            log_write(1, "select RECV TIMEOUT: errno=(%d) LINE(%d) at %s\n", WSAGetLastError(), __LINE__, __FILE__);
            return -1;
        }
        if (wait == kSocketWokeNotReady) {
            log_write(1, "Select RECV : FD_ISSET() FAILS LINE(%d) at %s\n", __LINE__, __FILE__);
            return -1;
        }
        if (wait < 0) {
            log_write(1, "select RECV ERROR: err=%d LINE(%d) at %s\n", WSAGetLastError(), __LINE__, __FILE__);
            return -1;
        }
        log_write(3, "Socket Recv() message ___ watch for wait ");
        int n = recv(s, buffer, size, flags);
        int error = n < 0 ? WSAGetLastError() : 0;
        log_write(3, "Socket Recv() message __recv__ ");
        log_write(2, "Recv =%d,errno=%d", n, error);
        debug_trace("Recv =%d,errno=%d", n, error);
        if (n >= 0) return n;
        log_write(1, "Recv =%d,errno=%d", n, error);
        if (error != WSAEWOULDBLOCK) return -1;
        log_write(2, "Asyncnorous socket !!!");
        debug_trace("Asyncnorous socket !!!");
    }
}

int SockSend(SOCKET s, const char *data, int length, int flags, const RunSettings &run) {
    for (;;) {
        int n = send(s, data, length, flags);
        int error = n > 0 ? 0 : WSAGetLastError();
        log_write(3, "Send =%d,errno=%d", n, error);
        debug_trace("Send =%d,errno=%d", n, error);
        if (n > 0) return n;
        if (error != WSAEWOULDBLOCK) {
            log_write(1, "In Send() another sock=%d,error %d\n", static_cast<int>(s), error);
            return -1;
        }
        int wait = WaitForSocket(s, true, run.blockedWaitSeconds());
        if (wait == 0) {
            log_write(1, "select SEND TIMEOUT: LINE(%d) at %s\n", __LINE__, __FILE__);
            return -1;
        }
        if (wait == kSocketWokeNotReady) {
            log_write(1, "Select SEND wakes but FD_ISSET() FAILS\n");
            return -1;
        }
        if (wait < 0) {
            log_write(1, "select SEND ERROR: LINE(%d) at %s\n", __LINE__, __FILE__);
            return -1;
        }
    }
}

int SetSocketBlocking(SOCKET s, int blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    return ioctlsocket(s, FIONBIO, &nonBlocking) == 0 ? 0 : -1;
}

bool SendWithoutDelay(SOCKET s) {
    BOOL on = TRUE;
    return setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on), sizeof on) == 0;
}

bool CloseWithoutWaiting(SOCKET s) {
    linger off{0, 0};
    return setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&off), sizeof off) == 0;
}

bool ResetOnClose(SOCKET s) {
    linger reset{1, 0};
    return setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&reset), sizeof reset) == 0;
}

int Proxy_Write_Socket(SOCKET s, const char *data, int length, const RunSettings &run) {
    try {
        while (length > 0) {
            int n = SockSend(s, data, length, 0, run);
            if (n < 0) return -1;
            data += n;
            length -= n;
        }
        return 1;
    } catch (const std::exception &) {
        log_write(0, "write socket at %s (line: %d)\n", __FILE__, __LINE__);
        return -1;
    }
}
