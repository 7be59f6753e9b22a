#include "listener.h"

#include <process.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <utility>

#include "addr_cache.h"
#include "agent_config.h"
#include "connection_gate.h"
#include "log.h"
#include "proxy_hooks.h"
#include "refused_connections.h"
#include "request_loop.h"
#include "run_mode.h"
#include "socket_io.h"

ProxyHooks g_proxyHooks;

namespace {

ConnectionGate connectionThreads;

// Connection threads get an 8 KB stack commit; the reservation stays the program's.
constexpr unsigned kThreadStack = 8192;

// The idle wait in seconds: IdleTime minutes, and never zero.
long IdleWaitSeconds() {
    long minutes = g_agentConfig.IdleTime > 0 ? g_agentConfig.IdleTime : 1;
    return minutes * 60;
}

// Accepted sockets take the listening socket's 30-second linger, which would make a close
// wait, holding Wine's server meanwhile, on a browser that stopped reading. Cleared before
// any close: by the listener for the sockets it closes itself, by the connection's thread
// for the others, so that the listener's turn per connection stays short.
void ClearLinger(SOCKET accepted) {
    if (!CloseWithoutWaiting(accepted)) log_write(2, "SO_LINGER not cleared: %d", WSAGetLastError());
}

// The connections refused at the cap that wait for their close; those left are closed
// with the listener.
struct RefusedOnListener {
    RefusedConnections waiting;
    ~RefusedOnListener() {
        for (SocketHandle s : waiting.Waiting()) closesocket(static_cast<SOCKET>(s));
    }
};

// Tells a browser beyond the cap that the agent is busy and ends the agent's sending; its
// connection closes once what the browser sent has been read (RefusedConnections).
void RefuseBusy(SOCKET accepted, RefusedConnections &refused) {
    ClearLinger(accepted);
    send(accepted, kBusyAnswer, static_cast<int>(sizeof kBusyAnswer - 1), 0);
    shutdown(accepted, SD_SEND);
    SocketHandle displaced = refused.Add(accepted, GetTickCount());
    if (displaced != kNoSocket) closesocket(static_cast<SOCKET>(displaced));
}

// Reads what arrived on the refused connections that are readable, dropping it, and
// closes those done with or past their time.
void ServeRefused(RefusedConnections &refused, const fd_set &readable, DWORD now) {
    char dropped[4096];
    for (SocketHandle s : refused.Waiting()) {
        const auto socket = static_cast<SOCKET>(s);
        if (!FD_ISSET(socket, &readable)) continue;
        if (refused.CountRead(s, recv(socket, dropped, sizeof dropped, 0))) closesocket(socket);
    }
    for (SocketHandle s : refused.TakeExpired(now)) closesocket(static_cast<SOCKET>(s));
}

// Waits until the listening socket is readable or seconds have passed, serving the refused
// connections meanwhile: 1 readable, 0 the time passed, -1 the wait failed.
int WaitForListener(SOCKET listening, long seconds, RefusedConnections &refused) {
    int64_t remainingMs = int64_t{seconds} * 1000;
    DWORD last = GetTickCount();
    for (;;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listening, &readable);
        for (SocketHandle s : refused.Waiting()) FD_SET(static_cast<SOCKET>(s), &readable);
        int64_t waitMs = remainingMs;
        if (auto next = refused.NextExpiry(last)) waitMs = std::min<int64_t>(waitMs, *next);
        timeval wait{static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000 * 1000)};
        if (select(0, &readable, nullptr, nullptr, &wait) == SOCKET_ERROR) return -1;
        const DWORD now = GetTickCount();
        remainingMs -= now - last;  // the tick's difference, right across its wrap
        last = now;
        ServeRefused(refused, readable, now);
        if (FD_ISSET(listening, &readable)) return 1;
        if (remainingMs <= 0) return 0;
    }
}

bool StartThread(unsigned(__stdcall *procedure)(void *), void *argument) {
    uintptr_t thread = _beginthreadex(nullptr, kThreadStack, procedure, argument, 0, nullptr);
    if (thread == 0) return false;
    CloseHandle(reinterpret_cast<HANDLE>(thread));
    return true;
}

bool StartConnection(ConnectionRecord *record) {
    if (g_proxyHooks.startConnection) return g_proxyHooks.startConnection(record);
    return StartThread(session_proc, record);
}

unsigned __stdcall RestartedListener(void *agentWindow) {
    return SockServerThread(agentWindow);
}

bool StopAsked() {
    return g_proxyHooks.stopListening && g_proxyHooks.stopListening();
}

// One round of the accept loop; false when the listener must end. *lookFirst: the last
// round took a connection in from the non-blocking listening socket, so the next may
// already wait; it is taken without the wait, which under Wine costs several round trips
// to its server for each connection. Not while refused connections wait to be served.
bool AcceptRound(SOCKET listening, RefusedConnections &refused, bool nonBlocking, bool *lookFirst) {
    log_write(2, "Accepted...!!!\r\n");
    debug_trace("Accepted...!!!\r\n");
    SOCKET accepted = INVALID_SOCKET;
    if (*lookFirst && refused.Waiting().empty() && !StopAsked()) accepted = accept(listening, nullptr, nullptr);
    *lookFirst = false;
    if (accepted == INVALID_SOCKET) {
        int ready = WaitForListener(listening, IdleWaitSeconds(), refused);
        if (StopAsked()) return false;
        if (ready == 0) {
            if (g_proxyHooks.idleReaper) g_proxyHooks.idleReaper();
            return true;
        }
        if (ready < 0) return true;
        accepted = accept(listening, nullptr, nullptr);
        if (accepted == INVALID_SOCKET) {
            // A connection reset before it was taken leaves nothing to take.
            if (WSAGetLastError() != WSAEWOULDBLOCK)
                log_write(0, "[SOCKET SERVER] accept() failed : %d", WSAGetLastError());
            return true;
        }
    }
    *lookFirst = nonBlocking;
    GatePlace place = connectionThreads.TryEnter(ConnectionThreadCap(g_agentConfig.MaxConnections));
    if (!place) {
        log_write(1, "[SOCKET SERVER] %d connections running: connection refused", connectionThreads.running());
        RefuseBusy(accepted, refused);
        return true;
    }
    auto *record = new (std::nothrow) ConnectionRecord;
    if (record) {
        record->browserSocket = accepted;
        record->browserNonBlocking = nonBlocking;
        record->place = std::move(place);
    }
    if (!record || !StartConnection(record)) {
        // That one connection is lost, its place given back; the listener serves the next.
        log_write(0, "[SOCKET SERVER] _beginthread(session_proc) fail !");
        ClearLinger(accepted);
        closesocket(accepted);
        delete record;
    }
    return true;
}

}  // namespace

int InitAddrSlot() {
    return InitAddrSlot(g_agentConfig.AddrSlots > 0 ? g_agentConfig.AddrSlots : kMaxAddrSlots);
}

void InitWinsock() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
}

int PortBind(SOCKET s, const char *address, unsigned short port) {
    // Exclusive use: no other program may bind the proxy port beside the agent and
    // receive its browsers' requests.
    BOOL on = TRUE;
    if (setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&on), sizeof on) != 0) {
        log_write(0, "[PORT BIND] setsockopt EXCLUSIVEADDRUSE failed !");
        return -1;
    }
    linger lingerOption{1, 30};
    if (setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&lingerOption), sizeof lingerOption) != 0) {
        log_write(0, "[PORT BIND] setsockopt LINGER failed !");
        return -1;
    }
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = inet_addr(address);
    if (bind(s, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        log_write(0, "bind failed !");
        return -2;
    }
    if (listen(s, 0x7fffffff) != 0) {
        log_write(0, "listen failed !");
        return -3;
    }
    return 0;
}

DWORD WINAPI SockServerThread(LPVOID agentWindow) {
    SocketOwner listening(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (listening.get() != INVALID_SOCKET) {
        if (PortBind(listening.get(), g_agentConfig.CSPIP, g_agentConfig.CSPPort) != 0) {
            // No box: the agent runs on without its proxy port, and the log says why.
            log_write(0, "[SOCKET SERVER] proxy port %s:%u could not be bound", g_agentConfig.CSPIP,
                      static_cast<unsigned>(g_agentConfig.CSPPort));
        } else {
            if (g_proxyHooks.listenerBound) g_proxyHooks.listenerBound();
            log_write(2, "SockServer thread start");
            debug_trace("SockServer thread start");
            RefusedOnListener refused;
            // Accepted sockets take the listening socket's mode: non-blocking on the NT
            // family, as every browser socket is.
            const bool nonBlocking =
                WindowsFamily == kWindowsNt && SetSocketBlocking(listening.get(), 0) == 0;
            bool lookFirst = false;
            try {
                while (AcceptRound(listening.get(), refused.waiting, nonBlocking, &lookFirst)) {}
            } catch (const std::exception &) {
                log_write(3, "accept proccesing and garbage collect error ??? at %s (line: %d)\n", __FILE__, __LINE__);
                debug_trace("accept proccesing and garbage collect error ??? at %s (line: %d)\n", __FILE__, __LINE__);
                listening.Close();
                StartThread(RestartedListener, agentWindow);
                return 0;
            }
        }
    }
    listening.Close();
    log_write(2, "SOCKET-SERVER THREAD TERMINATED...");
    return 0;
}

unsigned __stdcall session_proc(void *argument) {
    // The record holds the thread's place under the cap: it is given back however the
    // connection ends.
    auto *record = static_cast<ConnectionRecord *>(argument);
    ClearLinger(static_cast<SOCKET>(record->browserSocket));
    if (g_proxyHooks.connectionStarted) g_proxyHooks.connectionStarted();
    log_write(2, "_beginthread(session_proc)");
    sockaddr_in peer{};
    int size = sizeof peer;
    if (getpeername(static_cast<SOCKET>(record->browserSocket), reinterpret_cast<sockaddr *>(&peer), &size) != 0) {
        log_write(3, "[session_proc] getpeername() failed : %d ", WSAGetLastError());
        const auto browser = static_cast<SOCKET>(record->browserSocket);
        delete record;  // its place is free before the browser sees the close
        closesocket(browser);
        return 0;
    }
    // Set here rather than between two accepts: each socket call under load waits its turn,
    // and the listener's turns decide how soon the next browser is taken in.
    if (!SendWithoutDelay(static_cast<SOCKET>(record->browserSocket)))
        log_write(2, "TCP_NODELAY not set: %d", WSAGetLastError());
    ProxyRequest(record);
    return 0;
}
