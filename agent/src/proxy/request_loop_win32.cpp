#include "request_loop.h"

#include <winsock2.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "agent_config.h"
#include "answer_header.h"
#include "answer_relay.h"
#include "client_request.h"
#include "error_answer.h"
#include "field_lines.h"
#include "forwarded_fields.h"
#include "http_text.h"
#include "log.h"
#include "log_mask.h"
#include "proxy_hooks.h"
#include "request_checks.h"
#include "request_target.h"
#include "run_mode.h"
#include "request_relay.h"
#include "request_route.h"
#include "server_connect.h"
#include "socket_io.h"
#include "system.h"
#include "tunnel_link.h"

namespace {

constexpr int kNextRequestWait = 5;  // doubled in browser mode: 10 s; 30 s in web-service mode
constexpr int kAnswerWait = 120;
constexpr int kInterimAnswerLimit = 16;

bool SameKey(const std::string &a, const std::string &b) {
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// A kept server connection that has something to say before it was asked (a stray
// body, or its close after an idle time) cannot carry the next request.
bool StillQuiet(ServerStack &server) {
    if (server.Reader().HasUnread()) return false;
    return WaitForSocket(static_cast<SOCKET>(server.Socket()), false, 0) == 0;
}

// The server connection of a request: the kept one to the same host and port within the
// keep window (*reused), or a new one. false: the connection ends (already answered).
bool ServerConnection(Connection &c, bool *reused) {
    const Route &route = c.request.route;
    *reused = false;
    // A request that waits for the server's 100 takes a new connection: a kept one that is
    // gone could not be told from a server that waits for the body.
    if (!route.secure && !route.outerProxy && c.serverKept && c.server.IsOpen() && !c.request.parsed.expectContinue) {
        int64_t idle = SystemUnixTime() - c.lastAnswerTime;
        if (idle <= c.keepWindow) {
            log_write(2, "Server keep alive or Http 1.1\n");
            debug_trace("Server keep alive or Http 1.1\n");
            *reused = SameKey(c.server.Key(), route.connectHost + ":" + route.connectPort) && StillQuiet(c.server);
        }
    }
    if (*reused) return true;
    c.server.Close();
    return ConnectTarget(c.request, *c.browser, &c.server, c.run) == 0;
}

// The agent's error answer for a request that did not reach its server; the browser
// connection then ends.
bool AnswerNotReached(Connection &c, int code, const std::string &text) {
    log_write(1, "%s", text.c_str());
    SendErrorAnswer(*c.browser, c.request.parsed.soap, code, text);
    return false;
}

// The page shows no control byte of the text it names.
std::string Shown(std::string text) {
    for (char &ch : text)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) ch = '?';
    return text;
}

bool AnswerRefused(Connection &c, Refusal reason, std::string_view detail = {}) {
    return AnswerNotReached(c, kErrorConnectFailed, RefusalText(reason, detail));
}

// What a browser's request must be before it goes anywhere: an http:// target with a
// usable host and port, and one end of its body. false: answered, the connection ends.
bool CheckRequest(Connection &c, std::string_view requestLine) {
    ClientRequest &r = c.request;
    // Cleaned in place: requestLine stays where it was.
    if (!CleanRequestFields(&r.parsed.browserHeader))
        return AnswerNotReached(c, kErrorConnectFailed, kRefusedHeaderText);
    std::vector<std::string_view> pieces = SplitPieces(requestLine, " \r\n");
    if (pieces.size() > 1 && NamesOtherScheme(pieces[1])) return AnswerRefused(c, Refusal::OtherScheme);
    std::string line, host, port;
    Parse_Request_URI(requestLine, &line, &host, &port, nullptr);
    if (!IsUsableHost(host)) return AnswerNotReached(c, kErrorHostNotFound, HostNotFoundText(Shown(host)));
    if (!IsUsablePort(port)) return AnswerRefused(c, Refusal::UnusablePort, Shown(host + ":" + port));
    RequestFraming framing = DecideRequestFraming(r.parsed.browserHeader);
    if (framing.kind == RequestFraming::Kind::Refused)
        return AnswerNotReached(c, kErrorConnectFailed, kRefusedFramingText);
    r.parsed.chunkedBody = framing.kind == RequestFraming::Kind::Chunked;
    // An HTTP/1.0 request's expectation means nothing (RFC 9110 10.1.1).
    const bool hasBody = r.parsed.chunkedBody || framing.kind == RequestFraming::Kind::Length;
    r.parsed.expectContinue = hasBody && Is_Http11(requestLine) == 1 && ExpectsContinue(r.parsed.browserHeader);
    return true;
}

// Reads and drops the request body that came with the browser's request, at the browser's
// pace, through its reader so that bytes it already holds count too.
void DiscardRequestBody(Connection &c, int64_t length) {
    try {
        char piece[SocketReader::kBufferSize];
        while (length > 0) {
            int want = length < SocketReader::kBufferSize ? static_cast<int>(length) : SocketReader::kBufferSize;
            int n = ReadPaced(&c.browserReader, std::span<char>(piece, static_cast<std::size_t>(want)), 5, &c.bodyPace);
            if (n <= 0) return;
            log_write(3, "read_all_content : %d bytes", n);
            length -= n;
        }
    } catch (const std::exception &) { log_write(0, "read_all contents error at %s (line: %d)\n", __FILE__, __LINE__); }
}

// The agent's last answer on a connection is followed by its close: what the browser still
// sends is read and dropped meanwhile, for a few seconds at most in all, so that the close
// is no reset that makes the browser's system drop the answer it has not read yet.
constexpr int kDropSeconds = 3;

void DropUntilClose(Connection &c) {
    const auto browser = static_cast<SOCKET>(c.browser->Socket());
    shutdown(browser, SD_SEND);
    c.browserReader.Empty();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kDropSeconds);
    char dropped[SocketReader::kBufferSize];
    for (auto left = end - std::chrono::steady_clock::now(); left > left.zero();
         left = end - std::chrono::steady_clock::now()) {
        const auto wait = std::chrono::ceil<std::chrono::seconds>(left);
        if (WaitForSocket(browser, false, static_cast<int>(wait.count())) != 1) return;
        if (recv(browser, dropped, sizeof dropped, 0) <= 0) return;
    }
}

// A browser that sends its body below the floor of its pace: it is told so when nothing of
// the answer went to it yet, and the server's connection ends without the rest of the body.
bool AnswerTooSlow(Connection &c) {
    log_write(1, "request body below %d bytes a second: the connection ends", static_cast<int>(BodyPace::kMinRate));
    c.server.Close();
    c.serverKept = false;
    c.browser->Write(std::string_view(kRequestTimeoutAnswer));
    DropUntilClose(c);
    return false;
}

// The links of a secure request above its socket: a tunnel through the outer proxy when
// there is one, then SSL. false: the connection ends.
bool SSL_ConnectServer(Connection &c) {
    ClientRequest &r = c.request;
    if (!r.route.secure) return true;
    try {
        if (r.route.outerProxy && SSLViaProxyServer(c) != 1) return false;
        if (!g_proxyHooks.wrapSecure) return false;
        std::unique_ptr<ServerLink> ssl = g_proxyHooks.wrapSecure(c.server.Top(), &r, *c.browser, c.run);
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

// A body small enough to hold lets a request go again when a reused server
// connection turns out to be gone.
constexpr int64_t kResendBodyLimit = 64 * 1024;

// Reads the body of a request over a reused server connection ahead, so that it is
// at hand for a second attempt: 1 held, 0 too long or chunked (relayed while it is read),
// -1 the browser failed, kClientTooSlow.
int ReadBodyAhead(Connection &c, std::string *body) {
    const ParsedRequest &parsed = c.request.parsed;
    body->clear();
    if (parsed.chunkedBody || parsed.bodyLength > kResendBodyLimit) return 0;
    char piece[SocketReader::kBufferSize];
    while (static_cast<int64_t>(body->size()) < parsed.bodyLength) {
        int64_t remaining = parsed.bodyLength - static_cast<int64_t>(body->size());
        int want = remaining < SocketReader::kBufferSize ? static_cast<int>(remaining) : SocketReader::kBufferSize;
        int n = ReadPaced(&c.browserReader, std::span<char>(piece, static_cast<std::size_t>(want)), 5, &c.bodyPace);
        if (n <= 0) return n == kClientTooSlow ? n : -1;
        body->append(piece, static_cast<std::size_t>(n));
    }
    return 1;
}

// The body as the browser sends it, after its header.
RequestSent SendBrowserBody(Connection &c) {
    int result = Send_Data(c.request, &c.browserReader, &c.bodyPace, c.server.Top());
    if (result == kClientTooSlow) {
        AnswerTooSlow(c);
        return RequestSent::Refused;
    }
    if (result != kBodyRefused) return result == -1 ? RequestSent::Header : RequestSent::Whole;
    c.server.Close();
    c.serverKept = false;
    AnswerRefused(c, Refusal::BodyChunksBroken);
    return RequestSent::Refused;
}

// The converted header, then (unless headerOnly) the held body or the body as the
// browser sends it.
RequestSent SendRequest(Connection &c, const std::string *heldBody, bool headerOnly = false) {
    ServerLink &server = c.server.Top();
    if (Send_Header(c.request, server) < 0) return RequestSent::Nothing;
    if (headerOnly) return RequestSent::Header;
    if (heldBody) return heldBody->empty() || server.Write(*heldBody) ? RequestSent::Whole : RequestSent::Header;
    return SendBrowserBody(c);
}

// How a reused connection answers the request it was sent.
AnswerStart AwaitAnswer(SocketReader *reader) {
    if (FillReader(reader, kAnswerWait) <= 0) return AnswerStart::Nothing;
    constexpr std::string_view kStatusStart = "HTTP/";
    std::span<const char> held = reader->Held();
    std::string_view begin(held.data(), std::min(held.size(), kStatusStart.size()));
    return StartsWithNoCase(kStatusStart, begin) ? AnswerStart::Begins : AnswerStart::Stray;
}

// True when the browser sends (its body) before the server says anything; false when the
// server speaks first or neither does within the answer wait.
bool BrowserSpeaksFirst(Connection &c) {
    if (c.browserReader.HasUnread()) return true;
    if (c.server.Reader().HasUnread()) return false;
    SOCKET browser = static_cast<SOCKET>(c.browser->Socket());
    SOCKET server = static_cast<SOCKET>(c.server.Socket());
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(browser, &readable);
    FD_SET(server, &readable);
    timeval wait{c.run.receiveLimitSeconds(kAnswerWait), 0};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return false;
    return FD_ISSET(browser, &readable) && !FD_ISSET(server, &readable);
}

// A request that waits for the server's 100 (Continue): the header goes now; the body
// follows at once when the browser sends it without waiting, else once the answer loop
// has passed the server's 100 on. false: the connection ends.
bool SendAwaitingContinue(Connection &c) {
    if (SendRequest(c, nullptr, true) != RequestSent::Header) return false;
    if (!BrowserSpeaksFirst(c)) return true;
    c.request.parsed.expectContinue = false;
    return SendBrowserBody(c) == RequestSent::Whole;
}

// The method of the request that goes to the server may run twice (RFC 9110 9.2.2).
bool MaySendAgain(const ClientRequest &r) {
    std::string_view line;
    return ReadLine(r.convertedHeader, &line) > 0 && IsIdempotentRequest(line);
}

// The request goes to its server: connection, secure links, header and body. A reused
// connection that is gone before any byte of the answer gets the request once more over a
// new one where SendAgainAfterLoss says so; otherwise the browser has the error answer.
// false: the connection ends.
bool DeliverRequest(Connection &c) {
    bool reused = false;
    if (!ServerConnection(c, &reused)) return false;
    if (!SSL_ConnectServer(c)) return false;
    if (c.request.parsed.expectContinue) return SendAwaitingContinue(c);
    if (!reused) return SendRequest(c, nullptr) == RequestSent::Whole;

    std::string body;
    int held = ReadBodyAhead(c, &body);
    if (held == kClientTooSlow) return AnswerTooSlow(c);
    if (held < 0) return false;
    RequestSent sent = SendRequest(c, held == 1 ? &body : nullptr);
    if (sent == RequestSent::Refused) return false;
    AnswerStart start = sent == RequestSent::Whole ? AwaitAnswer(&c.server.Reader()) : AnswerStart::Nothing;
    if (start == AnswerStart::Begins) return true;
    const Route &route = c.request.route;
    c.server.Close();
    c.serverKept = false;
    if (SendAgainAfterLoss(sent, start, held == 1, MaySendAgain(c.request))) {
        debug_trace("kept server connection gone, request sent again\n");
        return ConnectTarget(c.request, *c.browser, &c.server, c.run) == 0 &&
               SendRequest(c, held == 1 ? &body : nullptr) == RequestSent::Whole;
    }
    return AnswerNotReached(c, kErrorConnectFailed, FormatErrorText(kDisconnectHostFormat, route.connectHost));
}

// The request and response lines as the log shows them.
void LogRequestLine(const char *format, std::string_view header) {
    std::string_view line;
    if (ReadLine(header, &line) <= 0) line = {};
    std::string shown = MaskedForLog(WithoutLineEnd(line));
    log_write(3, format, shown.c_str());
    debug_trace(format, shown.c_str());
}

// One request from header to answer; false when the connection ends.
bool ServeRequest(Connection &c) {
    ClientRequest &r = c.request;
    ResetClientRequest(&r);
    SessionEnd sessionEnd{c.server};
    // Bytes the browser sent after the last request are the beginning of this one.

    HeaderDeadline deadline{c.headerTimeout};
    int headerLength = Read_Http_Header(&r.parsed.browserHeader, &c.browserReader, 1, kNextRequestWait, &deadline);
    if (headerLength == kHeaderTimedOut) {
        // A client that dribbles its header must not hold a connection thread for good.
        log_write(1, "request header not whole within %d s: the connection ends",
                  static_cast<int>(c.headerTimeout.count()));
        if (!r.parsed.browserHeader.empty()) c.browser->Write(std::string_view(kRequestTimeoutAnswer));
        return false;
    }
    if (headerLength == kHeaderTooLong) {
        r.parsed.soap = c.run.webServiceMode();
        AnswerRefused(c, Refusal::HeaderTooLong);
        DropUntilClose(c);
        return false;
    }
    if (headerLength == -1) {
        log_write(2, "Function location ProxyRequest() <> nheadread == -1\n");
        debug_trace("Function location ProxyRequest() <> nheadread == -1\n");
        return false;
    }
    if (headerLength == 0) return false;
    c.bodyPace = BodyPace{c.headerTimeout};
    // The request the analysis reads is the one that is sent.
    CutBeforePost(&r.parsed.browserHeader);

    std::string_view firstLine;
    if (ReadLine(r.parsed.browserHeader, &firstLine) <= 2) return false;
    r.parsed.soap = c.run.webServiceMode();
    Get_Request_Host(&r, firstLine);
    LogRequestLine("Header = %s", firstLine);
    if (!CheckRequest(c, firstLine)) return false;
    if (!RouteRequest(&r, c.run)) return false;
    if (!r.route.bypass) r.convertedHeader = ForwardedHeader(r.convertedHeader, r.route.originHost, r.route.originPort);
    LogRequestLine("conv header =%s", r.convertedHeader);

    if (!DeliverRequest(c)) return false;

    SocketReader *answer = &c.server.Reader();
    // A body that waits for the server's 100 goes once that answer went to the browser.
    bool bodyPending = r.parsed.expectContinue;
    int64_t length = Read_Header_From_Server(*c.browser, &r, answer);
    // Interim answers (100 Continue, 102, 103 ...) are read until the real one comes, up to
    // a limit: a server that sends nothing else must not hold the connection for good. Only
    // a 100 the browser asked for is passed on (Read_Header_From_Server). Past the limit the
    // browser has the agent's error answer (AnswerNotReached logs it).
    int interim = 0;
    for (; length == kAnswerInterim; ++interim) {
        if (interim == kInterimAnswerLimit) {
            c.serverKept = false;
            return AnswerRefused(c, Refusal::EndlessInterim);
        }
        if (bodyPending && !r.parsed.expectContinue) {
            bodyPending = false;
            // The browser has the server's 100: a body cut short now just ends the connection.
            if (Send_Data(r, &c.browserReader, &c.bodyPace, c.server.Top()) != 1) return false;
        }
        length = Read_Header_From_Server(*c.browser, &r, answer);
    }
    if (length == kAnswerNotRead) {
        if (interim > 0) {
            log_write(3, "----------> Error ???");
            debug_trace("----------> Error ???");
        }
        return false;
    }
    if (length == kAnswerRefused) {
        c.serverKept = false;
        return AnswerNotReached(c, kErrorConnectFailed, kRefusedAnswerText);
    }
    c.keepWindow = r.answer.keepWindow;
    c.lastAnswerTime = r.answer.answerTime;
    if (Read_Data_From_Server(*c.browser, length, &r, answer) == -1) {
        log_write(3, "Fail to read data");
        debug_trace("Fail to read data");
        c.serverKept = false;
        // A body that ends with the close, or whose chunks a lenient reader might take for
        // a whole body, must not look whole to the browser: the close is a reset. A body
        // framed by its length shows the cut by itself.
        if (length < 0) ResetOnClose(static_cast<SOCKET>(c.browser->Socket()));
        return false;
    }
    // The server answered without its 100: the body the browser may still send is no request.
    if (bodyPending) {
        c.serverKept = false;
        return false;
    }

    KeepAliveDecision decision = DecideKeepAlive(r, c.run.keepAlive(), c.run.webServiceMode());
    c.serverKept = decision.keepServer;
    if (decision.closeServer) c.server.Close();
    return decision.nextRequest;
}

}  // namespace

int SSLViaProxyServer(Connection &c) {
    ClientRequest &r = c.request;
    auto tunnel = std::make_unique<TunnelLink>(c.server.Top());
    // The tunnel takes the proxy's credentials from the browser's header: the converted
    // header that goes through it to the server carries none.
    TunnelAnswer answer =
        tunnel->Open(r.route.originHost, r.route.originPort, r.parsed.browserHeader, &c.server.Reader());
    if (answer.outcome == TunnelAnswer::Outcome::Open) {
        c.server.Push(std::move(tunnel));
        return 1;
    }
    if (answer.outcome == TunnelAnswer::Outcome::Failed) {
        // No tunnel: the browser learns that its server could not be reached through the proxy.
        AnswerNotReached(c, kErrorConnectFailed, FormatErrorText(kDisconnectHostFormat, r.route.connectHost));
        return -1;
    }
    try {
        std::string value;
        int64_t bodyLength = Parsing_Attr(r.convertedHeader, "Content-Length", &value) == 1 ? ReadDecimal(value) : -1;
        debug_trace("XXX NTLM header=%d", static_cast<int>(bodyLength));
        c.browser->Write(answer.header);
        if (bodyLength > 0) DiscardRequestBody(c, bodyLength);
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
    c->run = CurrentRunSettings();
    c->browser = std::make_unique<SocketLink>(static_cast<SOCKET>(record->browserSocket), c->run);
    c->browserReader.Reset(c->browser.get());
    c->lastAnswerTime = SystemUnixTime();
    c->headerTimeout = std::chrono::seconds(HeaderTimeoutSeconds(g_agentConfig));
    // Non-blocking once for the whole connection: no send waits without its time limit.
    if (c->run.windowsFamily == kWindowsNt && !record->browserNonBlocking)
        SetSocketBlocking(static_cast<SOCKET>(c->browser->Socket()), 0);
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
    // A browser that sees this connection close may open the next one at once: it must
    // find the place free, not be told the agent is busy.
    owned->place.Release();
    // Each socket is closed once: the browser's, then the open server connection.
    c->browser->Close();
    c->server.Close();
    log_write(2, "resource release\n");
    debug_trace("resource release\n");
    return result;
}
