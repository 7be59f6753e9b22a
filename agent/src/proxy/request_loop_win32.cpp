#include "request_loop.h"

#include <winsock2.h>

#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "answer_header.h"
#include "answer_relay.h"
#include "client_request.h"
#include "http_text.h"
#include "log.h"
#include "proxy_hooks.h"
#include "run_mode.h"
#include "request_relay.h"
#include "request_route.h"
#include "server_connect.h"
#include "socket_io.h"
#include "tunnel_link.h"

namespace {

constexpr int kNextRequestWait = 5;  // doubled in browser mode: 10 s; 30 s in web-service mode
constexpr std::size_t kTunnelValueLimit = 1023;

bool SameKey(const std::string &a, const std::string &b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// A kept server connection that has something to say before it was asked (most often
// its close after an idle time) cannot carry the next request. Within the second of
// its last answer a server has not yet given up on it, and the check is skipped.
bool StillQuiet(ServerStack &server, std::time_t idleSeconds) {
    if (server.Reader().HasUnread()) return false;
    return idleSeconds < 1 || WaitForSocket(static_cast<SOCKET>(server.Socket()), false, 0) == 0;
}

// Step 13: reuse the kept server connection to the same host and port within the
// keep window, or connect anew. false: the connection ends (already answered).
bool ServerConnection(Connection &c) {
    const Route &route = c.request.route;
    bool reuse = false;
    if (!route.secure && !route.outerProxy && c.serverKept && c.server.IsOpen()) {
        std::time_t idle = std::time(nullptr) - c.lastAnswerTime;
        if (idle <= c.keepWindow) {
            log_write(2, "Server keep alive or Http 1.1\n");
            debug_trace("Server keep alive or Http 1.1\n");
            reuse = SameKey(c.server.Key(), route.connectHost + ":" + route.connectPort) && StillQuiet(c.server, idle);
        }
    }
    if (reuse) return true;
    c.server.Close();
    return ConnectTarget(c.request, *c.browser, &c.server) == 0;
}

// Reads and drops the request body that came with the browser's request, through the
// browser's reader so that bytes it already holds count too.
void DiscardRequestBody(SocketReader *browserReader, int64_t length) {
    try {
        char piece[SocketReader::kBufferSize];
        while (length > 0) {
            int want = length < SocketReader::kBufferSize ? static_cast<int>(length) : SocketReader::kBufferSize;
            int n = SockReadBuffered(browserReader, std::span<char>(piece, static_cast<std::size_t>(want)), 5);
            if (n <= 0) return;
            log_write(3, "read_all_content : %d bytes", n);
            length -= n;
        }
    } catch (const std::exception &) { log_write(0, "read_all contents error at %s (line: %d)\n", __FILE__, __LINE__); }
}

// Step 14: the links of a secure request above its socket, a tunnel through the outer
// proxy when there is one, then SSL. false: the connection ends.
bool SSL_ConnectServer(Connection &c) {
    ClientRequest &r = c.request;
    if (!r.route.secure) return true;
    try {
        if (r.route.outerProxy && SSLViaProxyServer(c) != 1) return false;
        if (!g_proxyHooks.wrapSecure) return false;
        std::unique_ptr<ServerLink> ssl = g_proxyHooks.wrapSecure(c.server.Top(), &r, *c.browser);
        if (!ssl) return false;
        c.server.Push(std::move(ssl));
        return true;
    } catch (const std::exception &) {
        log_write(0, "ssl connect server at %s (line: %d)\n", __FILE__, __LINE__);
        return false;
    }
}

// Ends the SSL session of a request with the request; its socket may stay.
struct SessionEnd {
    ServerStack &server;
    ~SessionEnd() { server.CloseAboveSocket(); }
};

// One request from header to answer; false when the connection ends.
bool ServeRequest(Connection &c) {
    ClientRequest &r = c.request;
    ResetClientRequest(&r);
    SessionEnd sessionEnd{c.server};
    c.browserReader.Empty();

    int headerLength = Read_Http_Header(&r.parsed.browserHeader, &c.browserReader, 1, kNextRequestWait);
    if (headerLength == -1) {
        log_write(2, "Function location ProxyRequest() <> nheadread == -1\n");
        debug_trace("Function location ProxyRequest() <> nheadread == -1\n");
        return false;
    }
    if (headerLength == 0) return false;

    std::string_view firstLine;
    if (ReadLine(r.parsed.browserHeader, &firstLine) <= 2) return false;
    r.parsed.soap = InWebServiceMode();
    Get_Request_Host(&r, firstLine);
    std::string requestLine(WithoutLineEnd(firstLine));
    log_write(3, "Header = %s", requestLine.c_str());
    debug_trace("Header = %s", requestLine.c_str());
    if (!RouteRequest(&r)) return false;
    std::string_view convertedLine;
    ReadLine(r.convertedHeader, &convertedLine);
    std::string converted(WithoutLineEnd(convertedLine));
    log_write(3, "conv header =%s", converted.c_str());
    debug_trace("conv header =%s", converted.c_str());

    if (!ServerConnection(c)) return false;
    if (!SSL_ConnectServer(c)) return false;
    ServerLink &server = c.server.Top();
    if (Send_Header(r, server) < 0 || Send_Data(r, &c.browserReader, server) == -1) return false;

    SocketReader *answer = &c.server.Reader();
    int64_t length = Read_Header_From_Server(*c.browser, &r, answer);
    if (length == kAnswerNotRead) return false;
    if (length == kAnswerInterim) {
        length = Read_Header_From_Server(*c.browser, &r, answer);
        if (length == kAnswerNotRead) {
            log_write(3, "----------> Error ???");
            debug_trace("----------> Error ???");
            return false;
        }
    }
    c.keepWindow = r.answer.keepWindow;
    c.lastAnswerTime = r.answer.answerTime;
    if (Read_Data_From_Server(*c.browser, length, &r, answer) == -1) {
        log_write(3, "Fail to read data");
        debug_trace("Fail to read data");
        c.serverKept = false;
        return false;
    }

    KeepAliveDecision decision = DecideKeepAlive(r, KeepAliveSwitch == 1, InWebServiceMode());
    c.serverKept = decision.keepServer;
    if (decision.closeServer) c.server.Close();
    return decision.nextRequest;
}

}  // namespace

int SSLViaProxyServer(Connection &c) {
    ClientRequest &r = c.request;
    auto tunnel = std::make_unique<TunnelLink>(c.server.Top());
    TunnelAnswer answer = tunnel->Open(r.route.originHost, r.route.originPort, r.convertedHeader, &c.server.Reader());
    if (answer.outcome == TunnelAnswer::Outcome::Open) {
        c.server.Push(std::move(tunnel));
        return 1;
    }
    if (answer.outcome == TunnelAnswer::Outcome::Failed) return -1;
    try {
        std::string value;
        int64_t bodyLength =
            FirstFieldValue(r.convertedHeader, "Content-Length", kTunnelValueLimit, &value) ? ReadDecimal(value) : -1;
        debug_trace("XXX NTLM header=%d", static_cast<int>(bodyLength));
        c.browser->Write(answer.header);
        if (bodyLength > 0) DiscardRequestBody(&c.browserReader, bodyLength);
        debug_trace("SSLViaProxyServer content length=%d", static_cast<int>(answer.bodyLength));
        if (answer.bodyLength > 0) Read_Data_From_Server(*c.browser, answer.bodyLength, &r, &c.server.Reader());
        return 0;
    } catch (const std::exception &) {
        debug_trace("ssl via error at %s (line: %d)\n", __FILE__, __LINE__);
        return -1;
    }
}

int ProxyRequest(ConnectionRecord *record) {
    std::unique_ptr<ConnectionRecord> owned(record);
    std::unique_ptr<Connection> c(new (std::nothrow) Connection);
    if (!c) {
        closesocket(static_cast<SOCKET>(record->browserSocket));
        return -1;
    }
    c->browser = std::make_unique<SocketLink>(static_cast<SOCKET>(record->browserSocket));
    c->browserReader.Reset(c->browser.get());
    c->lastAnswerTime = std::time(nullptr);
    // Non-blocking once for the whole connection: every wait goes through select.
    if (WindowsFamily == kWindowsNt) SetSocketBlocking(static_cast<SOCKET>(c->browser->Socket()), 0);
    log_write(2, "Proxy Proccess ");
    debug_trace("Proxy Proccess ");
    int result = 1;
    try {
        while (ServeRequest(*c)) {}
    } catch (const std::exception &) {
        log_write(0, "All around error ??? at %s (line: %d)\n", __FILE__, __LINE__);
        debug_trace("All around error ??? at %s (line: %d)\n", __FILE__, __LINE__);
        result = -1;
    }
    if (g_proxyHooks.connectionEnded) g_proxyHooks.connectionEnded();
    // Each socket is closed once: the browser's, then the open server connection.
    c->browser->Close();
    c->server.Close();
    log_write(2, "resource release\n");
    debug_trace("resource release\n");
    return result;
}
