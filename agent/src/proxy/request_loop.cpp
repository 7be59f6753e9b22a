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
#include "proxy_runtime.h"
#include "request_relay.h"
#include "request_route.h"
#include "secure_io.h"
#include "server_connect.h"
#include "socket_io.h"

namespace {

constexpr int kNextRequestWait = 5;  // doubled in browser mode: 10 s; 30 s in web-service mode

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
bool StillQuiet(const SocketReader &reader, std::time_t idleSeconds) {
    if (reader.HasUnread()) return false;
    return idleSeconds < 1 || WaitForSocket(static_cast<SOCKET>(reader.socket), false, 0) == 0;
}

// One browser connection's state; heap-held, as connection threads have small stacks.
struct Connection {
    SocketOwner browser;
    SocketOwner server;  // the open server connection, the request's server reader's socket
    SocketReader browserReader;
    std::unique_ptr<ClientRequest> request;
    bool serverKept = false;  // the last answer let the server connection stay open
};

// Step 13: reuse the kept server connection to the same host and port within the
// keep window, or connect anew. false: the connection ends (already answered).
bool ServerConnection(Connection &c) {
    ClientRequest &r = *c.request;
    bool reuse = false;
    if (!r.secure && !r.outerProxy && c.serverKept && c.server.get() != INVALID_SOCKET) {
        std::time_t idle = std::time(nullptr) - r.lastAnswerTime;
        if (idle <= r.keepWindow) {
            log_write(2, "Server keep alive or Http 1.1\n");
            debug_trace("Server keep alive or Http 1.1\n");
            reuse = SameKey(r.serverKey, r.connectHost + ":" + r.connectPort) && StillQuiet(r.serverReader, idle);
        }
    }
    if (reuse) return true;
    c.server.Close();
    r.serverReader.Reset(kNoSocket);
    r.serverKey.clear();
    if (ConnectTarget(&r) != 0) return false;
    c.server.Reset(static_cast<SOCKET>(r.serverReader.socket));
    return true;
}

// The live SSL connection of a secure request ends with its request.
struct SslConnectionEnd {
    ClientRequest &request;
    ~SslConnectionEnd() { CloseSslConnection(&request); }
};

// One request from header to answer; false when the connection ends.
bool ServeRequest(Connection &c) {
    ClientRequest &r = *c.request;
    ResetClientRequest(&r);
    SslConnectionEnd sslEnd{r};
    c.browserReader.Empty();

    int headerLength = Read_Http_Header(&r.browserHeader, &r, &c.browserReader, 1, kNextRequestWait);
    if (headerLength == -1) {
        log_write(2, "Function location ProxyRequest() <> nheadread == -1\n");
        debug_trace("Function location ProxyRequest() <> nheadread == -1\n");
        return false;
    }
    if (headerLength == 0) return false;
    r.browserSocket = c.browser.get();

    std::string_view firstLine;
    if (ReadLine(r.browserHeader, &firstLine) <= 2) return false;
    r.soap = InWebServiceMode() ? 1 : 0;
    Get_Request_Host(&r, firstLine);
    std::string requestLine(WithoutLineEnd(firstLine));
    log_write(3, "Header = %s", requestLine.c_str());
    debug_trace("Header = %s", requestLine.c_str());
    if (RouteRequest(&r) == -1) return false;
    std::string_view convertedLine;
    ReadLine(r.convertedHeader, &convertedLine);
    std::string converted(WithoutLineEnd(convertedLine));
    log_write(3, "conv header =%s", converted.c_str());
    debug_trace("conv header =%s", converted.c_str());

    if (!ServerConnection(c)) return false;
    if (r.secure && (!g_proxyHooks.openSecureSession || g_proxyHooks.openSecureSession(&r, &c.browserReader) != 1))
        return false;
    if (Send_Header(&r) < 0 || Send_Data(&r, &c.browserReader) == -1) return false;

    SOCKET browser = c.browser.get();
    int64_t length = Read_Header_From_Server(browser, &r, &r.serverReader);
    if (length == kAnswerNotRead) return false;
    if (length == kAnswerInterim) {
        length = Read_Header_From_Server(browser, &r, &r.serverReader);
        if (length == kAnswerNotRead) {
            log_write(3, "----------> Error ???");
            debug_trace("----------> Error ???");
            return false;
        }
    }
    r.lastAnswerTime = std::time(nullptr);
    if (Read_Data_From_Server(browser, length, &r, &r.serverReader) == -1) {
        log_write(3, "Fail to read data");
        debug_trace("Fail to read data");
        c.serverKept = false;
        return false;
    }

    c.serverKept = (!r.secure && !r.outerProxy) ? (r.keepAlive && !r.unknownAgent) : r.serverKeepAlive;
    if (r.http11) {
        if (!r.persistent || KeepAliveSwitch != 1) return false;
        log_write(2, "Http 1.1 connection persistent\n");
        debug_trace("Http 1.1 connection persistent\n");
        if (InWebServiceMode()) {
            c.server.Close();
            r.serverReader.Reset(kNoSocket);
            c.serverKept = false;
        }
        return true;
    }
    log_write(3, "keepalivce = %d,%d", r.keepAlive, c.serverKept ? 1 : 0);
    if (r.keepAlive && c.serverKept) {
        if (KeepAliveSwitch == 1) {
            log_write(3, "Http 1.0 Keep alive");
            return true;
        }
        log_write(3, "Keepalive not use");
    }
    return false;
}

}  // namespace

int ProxyRequest(ConnectionRecord *record) {
    std::unique_ptr<ConnectionRecord> owned(record);
    std::unique_ptr<Connection> c(new (std::nothrow) Connection);
    if (!c) {
        closesocket(static_cast<SOCKET>(record->browserSocket));
        return -1;
    }
    c->browser.Reset(static_cast<SOCKET>(record->browserSocket));
    c->browserReader.Reset(record->browserSocket);
    c->request = InitClientRequest();
    int result = 1;
    if (c->request) {
        ClientRequest &r = *c->request;
        r.keepWindow = 5;
        r.lastAnswerTime = std::time(nullptr);
        r.connectionNumber = record->number;
        r.browserSocket = record->browserSocket;
        // Non-blocking once for the whole connection: every wait goes through select.
        if (WindowsFamily == 1) SetSocketBlocking(c->browser.get(), 0);
        log_write(2, "Proxy Proccess ");
        debug_trace("Proxy Proccess ");
        try {
            while (ServeRequest(*c)) {}
        } catch (const std::exception &) {
            log_write(0, "All around error ??? at %s (line: %d)\n", __FILE__, __LINE__);
            debug_trace("All around error ??? at %s (line: %d)\n", __FILE__, __LINE__);
            result = -1;
        }
    }
    if (g_proxyHooks.connectionEnded) g_proxyHooks.connectionEnded();
    // Each socket is closed once: the browser's, then the open server connection.
    c->browser.Close();
    c->server.Close();
    log_write(2, "resource release\n");
    debug_trace("resource release\n");
    return result;
}
