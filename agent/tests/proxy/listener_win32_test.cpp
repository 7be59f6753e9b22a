// The listener over loopback sockets, its connection threads started through the hook: a
// connection whose thread cannot start is closed alone, its place under the cap is given
// back, and the listener serves the connections before and after it. Each test puts back
// what it changed of the program's state: the configuration and the hooks, its listener
// stopped and its connection threads ended.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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
// Started on the listener thread alone, joined once the listener has ended.
std::vector<std::thread> connectionThreads;

bool StartOrFail(ConnectionRecord *record) {
    if (++starts == failingStart) return false;
    connectionThreads.emplace_back(session_proc, record);
    return true;
}

std::atomic<bool> bound{false};
std::atomic<bool> stopping{false};
std::atomic<bool> listenerEnded{false};

void NoteBound() {
    bound = true;
}

bool Stopping() {
    return stopping;
}

sockaddr_in Loopback(unsigned short port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return at;
}

unsigned short FreePort() {
    SocketOwner probe(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in at = Loopback(0);
    bind(probe.get(), reinterpret_cast<sockaddr *>(&at), sizeof at);
    int size = sizeof at;
    getsockname(probe.get(), reinterpret_cast<sockaddr *>(&at), &size);
    return ntohs(at.sin_port);
}

SOCKET Connect(unsigned short port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const sockaddr_in at = Loopback(port);
    connect(s, reinterpret_cast<const sockaddr *>(&at), sizeof at);
    return s;
}

// Whether something listens on the port: a connection is made, then closed.
bool Accepts(unsigned short port) {
    SocketOwner s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in at = Loopback(port);
    return connect(s.get(), reinterpret_cast<const sockaddr *>(&at), sizeof at) == 0;
}

// A request the agent answers itself, with no server behind it: the port is no port.
const std::string kRequest = "GET http://127.0.0.1:0/ HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";

// The agent's log files stay off for the whole program, whatever order its tests run in:
// they would go to the install folder in the Wine prefix, the end-to-end tests' agents' own.
class LogsOff : public testing::Environment {
    void SetUp() override { log_init_names("", ""); }
};
testing::Environment *const logsOff = testing::AddGlobalTestEnvironment(new LogsOff);

class Listener : public testing::Test {
protected:
    void SetUp() override {
        InitWinsock();
        port_ = FreePort();
        savedConfig_ = g_agentConfig;
        savedHooks_ = g_proxyHooks;
        failingStart = 0;
        starts = 0;
        bound = false;
        stopping = false;
        listenerEnded = false;
        connectionThreads.clear();
        std::snprintf(g_agentConfig.CSPIP, sizeof g_agentConfig.CSPIP, "127.0.0.1");
        g_agentConfig.CSPPort = port_;
        g_agentConfig.IdleTime = 30;
        g_proxyHooks.startConnection = StartOrFail;
        g_proxyHooks.listenerBound = NoteBound;
        g_proxyHooks.stopListening = Stopping;
    }

    void TearDown() override {
        if (!StopListener()) {
            // It would run on with what is put back below, under the next tests.
            ADD_FAILURE() << "the listener did not end";
            std::abort();
        }
        for (std::thread &t : connectionThreads) t.join();  // each ends with its browser's close
        connectionThreads.clear();
        g_agentConfig = savedConfig_;
        g_proxyHooks = savedHooks_;
        WSACleanup();
    }

    bool StartListener() {
        listener_ = std::thread([] {
            SockServerThread(nullptr);
            listenerEnded = true;
        });
        for (int i = 0; i < 500 && !bound; ++i) Sleep(10);
        return bound;
    }

    // Asks the listener to end and wakes it from its wait with a connection it never
    // accepts: true once its thread has ended, within 10 seconds.
    bool StopListener() {
        if (!listener_.joinable()) return true;
        stopping = true;
        SocketOwner wake(Connect(port_));
        for (int i = 0; i < 1000 && !listenerEnded; ++i) Sleep(10);
        if (!listenerEnded) return false;
        listener_.join();
        return true;
    }

    unsigned short port_ = 0;

private:
    AgentConfig savedConfig_;
    ProxyHooks savedHooks_;
    std::thread listener_;
};

TEST_F(Listener, AConnectionWhoseThreadCannotStartIsClosedAloneAndTheNextIsServed) {
    g_agentConfig.MaxConnections = 2;
    failingStart = 2;
    ASSERT_TRUE(StartListener());

    SocketOwner before(Connect(port_));  // served, and holds its place while it waits
    for (int i = 0; i < 500 && starts < 1; ++i) Sleep(10);
    SocketOwner lost(Connect(port_));  // its thread cannot start
    ASSERT_EQ(WaitForSocket(lost.get(), false, 5), 1) << "the connection stayed open";
    char byte;
    EXPECT_LE(recv(lost.get(), &byte, 1, 0), 0) << "the connection was answered";

    // The lost connection's place is free again: with the one before it, two under a cap of 2.
    SocketOwner after(Connect(port_));
    SendAll(after.get(), kRequest);
    std::string answer = ReceiveAvailable(after.get());
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("no such port"), std::string::npos) << answer;

    SendAll(before.get(), kRequest);
    answer = ReceiveAvailable(before.get());
    EXPECT_NE(answer.find("no such port"), std::string::npos) << answer;
    EXPECT_EQ(starts, 3);
}

TEST_F(Listener, AskedToStopItEndsAndClosesItsPort) {
    ASSERT_TRUE(StartListener());
    ASSERT_TRUE(Accepts(port_));
    for (int i = 0; i < 500 && starts < 1; ++i) Sleep(10);
    ASSERT_TRUE(StopListener()) << "the listener did not end";
    EXPECT_FALSE(Accepts(port_)) << "the port is still open";
    EXPECT_EQ(starts, 1) << "the connection that woke the listener was accepted";
}

}  // namespace
