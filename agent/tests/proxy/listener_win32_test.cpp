// The listener over loopback sockets, its connection threads started through the hook: a
// connection whose thread cannot start is closed alone, its place under the cap is given
// back, and the listener serves the connections before and after it.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "agent_config.h"
#include "listener.h"
#include "log.h"
#include "loopback_win32.h"
#include "proxy_hooks.h"
#include "request_loop.h"
#include "socket_io.h"

namespace {

// Which start fails (counted from 1), and how many were asked for.
std::atomic<int> failingStart{0};
std::atomic<int> starts{0};

bool StartOrFail(ConnectionRecord *record) {
    if (++starts == failingStart) return false;
    std::thread(session_proc, record).detach();
    return true;
}

std::atomic<bool> bound{false};

void NoteBound() {
    bound = true;
}

unsigned short FreePort() {
    SocketOwner probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe.get(), reinterpret_cast<sockaddr *>(&at), sizeof at);
    int size = sizeof at;
    getsockname(probe.get(), reinterpret_cast<sockaddr *>(&at), &size);
    return ntohs(at.sin_port);
}

SOCKET Connect(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(s, reinterpret_cast<sockaddr *>(&at), sizeof at);
    return s;
}

// A request the agent answers itself, with no server behind it: the port is no port.
const std::string kRequest = "GET http://127.0.0.1:0/ HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

TEST(Listener, AConnectionWhoseThreadCannotStartIsClosedAloneAndTheNextIsServed) {
    InitWinsock();  // for the rest of the program, as the listener runs
    log_init_names("", "");
    const unsigned short port = FreePort();
    std::snprintf(g_agentConfig.CSPIP, sizeof g_agentConfig.CSPIP, "127.0.0.1");
    g_agentConfig.CSPPort = port;
    g_agentConfig.IdleTime = 30;
    g_agentConfig.MaxConnections = 2;
    g_proxyHooks.startConnection = StartOrFail;
    g_proxyHooks.listenerBound = NoteBound;
    failingStart = 2;
    // The listener runs for the rest of the program.
    std::thread(SockServerThread, nullptr).detach();
    for (int i = 0; i < 500 && !bound; ++i) Sleep(10);
    ASSERT_TRUE(bound);

    SocketOwner before(Connect(port));  // served, and holds its place while it waits
    for (int i = 0; i < 500 && starts < 1; ++i) Sleep(10);
    SocketOwner lost(Connect(port));  // its thread cannot start
    ASSERT_EQ(WaitForSocket(lost.get(), false, 5), 1) << "the connection stayed open";
    char byte;
    EXPECT_LE(recv(lost.get(), &byte, 1, 0), 0) << "the connection was answered";

    // The lost connection's place is free again: with the one before it, two under a cap of 2.
    SocketOwner after(Connect(port));
    SendAll(after.get(), kRequest);
    std::string answer = ReceiveAvailable(after.get());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("no such port"), std::string::npos) << answer;

    SendAll(before.get(), kRequest);
    answer = ReceiveAvailable(before.get());
    EXPECT_NE(answer.find("no such port"), std::string::npos) << answer;
    EXPECT_EQ(starts, 3);
}

}  // namespace
