// The CONNECT tunnel through an outer proxy, over loopback sockets: the test plays the
// browser and the proxy.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>

#include "client_request.h"
#include "socket_io.h"
#include "ssl_client.h"
#include "ssl_session.h"

int RunMode = 1;
int WindowsFamily = 1;
volatile LONG KeepAliveSwitch = 1;

namespace {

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

void SendAll(SOCKET s, const std::string &text) {
    Proxy_Write_Socket(s, text.data(), static_cast<int>(text.size()));
}

// Everything until the peer closes or a second passes without a byte.
std::string ReceiveAvailable(SOCKET s) {
    std::string text;
    char buffer[1024];
    while (WaitForSocket(s, false, 1) == 1) {
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

// The proxy's side: reads the CONNECT request, then answers.
std::string ServeTunnelRequest(SOCKET s, const std::string &answer) {
    std::string request;
    char c;
    while (request.find("\r\n\r\n") == std::string::npos && recv(s, &c, 1, 0) == 1) request.push_back(c);
    SendAll(s, answer);
    return request;
}

struct Tunnel : testing::Test {
    Winsock winsock;
    SocketPair server;   // ours: the agent's socket to the proxy; theirs: the proxy
    SocketPair browser;  // ours: the browser; theirs: the agent's browser socket
    std::unique_ptr<ClientRequest> request = InitClientRequest();
    SocketReader browserReader;

    void SetUp() override {
        ClientRequest &r = *request;
        r.secure = r.outerProxy = 1;
        r.originHost = "bank.example";
        r.originPort = "443";
        r.convertedHeader =
            "POST /pay HTTP/1.0\r\nUser-Agent: test agent\r\nContent-Length: 10\r\nProxy-Connection: "
            "keep-alive\r\n\r\n";
        r.serverReader.Reset(server.ours.get());
        r.browserSocket = browser.theirs.get();
        browserReader.Reset(browser.theirs.get());
    }

    int Open(const std::string &answer, std::string *connectRequest) {
        std::thread proxy([&] { *connectRequest = ServeTunnelRequest(server.theirs.get(), answer); });
        int result = SSLViaProxyServer(server.ours.get(), request.get(), &browserReader);
        proxy.join();
        return result;
    }
};

TEST_F(Tunnel, OpensOn200WithTheConnectRequestBuiltFromTheConvertedHeader) {
    std::string sent;
    EXPECT_EQ(Open("HTTP/1.0 200 Connection established\r\nProxy-Connection: keep-alive\r\n\r\n", &sent), 1);
    EXPECT_EQ(sent,
              "CONNECT bank.example:443 HTTP/1.0\r\nUser-Agent: test agent\r\nHost: bank.example\r\n"
              "Content-Length: 0\r\nProxy-Connection: keep-alive\r\nPragma: no-cache\r\n\r\n");
    EXPECT_EQ(request->serverKeepAlive, 1);
    EXPECT_EQ(request->tunnelReading, 0);
}

TEST_F(Tunnel, ProxyAuthenticationAnswerReachesTheBrowserWithItsBodyAndTheRequestBodyIsDropped) {
    // The request body is already in the browser reader's buffer, as it arrives with the header.
    SendAll(browser.ours.get(), "0123456789");
    ASSERT_EQ(FillReader(&browserReader, 5), 10);
    const std::string answer =
        "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
        "Content-Length: 5\r\n\r\n";
    std::string sent;
    EXPECT_EQ(Open(answer + "denyX", &sent), 0);
    EXPECT_EQ(ReceiveAvailable(browser.ours.get()), answer + "denyX");
    EXPECT_FALSE(browserReader.HasUnread());
    EXPECT_EQ(request->tunnelReading, 0);
}

struct FailCase {
    const char *name;
    const char *answer;
};

void PrintTo(const FailCase &c, std::ostream *out) {
    *out << c.name;
}

class TunnelFails : public Tunnel, public testing::WithParamInterface<FailCase> {};

TEST_P(TunnelFails, AndNothingReachesTheBrowser) {
    std::string sent;
    EXPECT_EQ(Open(GetParam().answer, &sent), -1);
    EXPECT_EQ(ReceiveAvailable(browser.ours.get()), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, TunnelFails,
                         testing::Values(FailCase{"NoStatus", "HTTP/1.0\r\n\r\n"},
                                         FailCase{"ServerError", "HTTP/1.0 502 Bad Gateway\r\n\r\n"},
                                         FailCase{"EmptyFirstLine", " \r\nX: y\r\n\r\n"}),
                         [](const testing::TestParamInfo<FailCase> &info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(SslTransport, RefusesToSendOnceTheHandshakeLostItsRandomBytes) {
    Winsock winsock;
    SocketPair pair;
    const unsigned char hello[] = "hello";
    RandomFailedOnThisThread() = true;
    EXPECT_EQ(ssl_send(static_cast<int>(pair.ours.get()), hello, 5), -1);
    RandomFailedOnThisThread() = false;
    EXPECT_EQ(ssl_send(static_cast<int>(pair.ours.get()), hello, 5), 5);
    unsigned char got[8] = {};
    EXPECT_EQ(ssl_recv(static_cast<int>(pair.theirs.get()), got, sizeof got), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got), 5), "hello");
}

}  // namespace
