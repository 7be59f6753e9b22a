#include "ssl_session.h"

#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "KorvanSSL.h"
#include "agent_config.h"
#include "answer_relay.h"
#include "cert_callbacks.h"
#include "client_request.h"
#include "count_mismatch_notice.h"
#include "critical_count.h"
#include "error_answer.h"
#include "http_text.h"
#include "log.h"
#include "proxy_hooks.h"
#include "proxy_runtime.h"
#include "request_relay.h"
#include "secure_slots.h"
#include "server_connect.h"
#include "slot_service.h"
#include "socket_io.h"
#include "ssl_client.h"

int (*g_secureTrayIcon)(int iconId) = nullptr;

namespace {

constexpr int kTunnelWait = 120;
constexpr std::size_t kTunnelValueLimit = 1023;
constexpr int kIconOpening = 4110;
constexpr int kIconNormal = 224;
constexpr char kFailFormat[] = "SSL Connection Fail : %s\n";

struct ContextDestroy {
    void operator()(CTX *ctx) const { KVL_SSL_DestroyCTX(ctx); }
};
using ContextOwner = std::unique_ptr<CTX, ContextDestroy>;

std::string_view WithoutLineEnd(std::string_view value) {
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.remove_suffix(1);
    return value;
}

// The value of the first header line with this name (after the first line).
bool HeaderValue(std::string_view header, std::string_view name, std::string *value) {
    std::string_view line;
    std::size_t offset = 0;
    bool first = true;
    for (int n; (n = ReadLine(header.substr(offset), &line)) > 0; offset += static_cast<std::size_t>(n)) {
        if (first) {
            first = false;
            continue;
        }
        std::string_view lineName, lineValue;
        if (parse_attr(line, &lineName, &lineValue, ':') != 0 || !StartsWithNoCase(lineName, name)) continue;
        std::string_view v = WithoutLineEnd(lineValue);
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        *value = std::string(v.substr(0, kTunnelValueLimit));
        return true;
    }
    return false;
}

int64_t ContentLength(std::string_view header) {
    std::string value;
    return HeaderValue(header, "Content-Length", &value) ? ReadDecimal(value) : -1;
}

std::string Hex(const BIN *bin) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    if (bin == nullptr || bin->data == nullptr) return text;
    for (int i = 0; i < bin->len; ++i) {
        text.push_back(kDigits[bin->data[i] >> 4]);
        text.push_back(kDigits[bin->data[i] & 15]);
    }
    return text;
}

void ShowIcon(int id) {
    if (g_agentConfig.Check == 1 && g_secureTrayIcon) g_secureTrayIcon(id);
}

// Clears the tunnel-reading flag on every path.
struct TunnelReading {
    ClientRequest *request;
    explicit TunnelReading(ClientRequest *r) : request(r) { r->tunnelReading = 1; }
    ~TunnelReading() { request->tunnelReading = 0; }
};

std::string TunnelRequest(ClientRequest *r) {
    std::string text = "CONNECT " + r->originHost + ":" + r->originPort + " HTTP/1.0\r\n";
    std::string value;
    if (HeaderValue(r->convertedHeader, "User-Agent", &value)) text += "User-Agent: " + value + "\r\n";
    text += "Host: " + r->originHost + "\r\n";
    text += "Content-Length: 0\r\n";
    if (HeaderValue(r->convertedHeader, "Proxy-Connection", &value) ||
        HeaderValue(r->convertedHeader, "Connection", &value))
        text += "Proxy-Connection: " + value + "\r\n";
    text += "Pragma: no-cache\r\n";
    if (HeaderValue(r->convertedHeader, "Proxy-Authorization", &value)) {
        text += "Proxy-Authorization: " + value + "\r\n";
        r->keepAlive = 1;
    }
    text += "\r\n";
    return text;
}

// Reads and drops the request body that came with the browser's request, through the
// browser's reader so that bytes it already holds count too.
void DiscardRequestBody(SocketReader *browserReader, int64_t length) {
    char piece[SocketReader::kBufferSize];
    while (length > 0) {
        int want = length < SocketReader::kBufferSize ? static_cast<int>(length) : SocketReader::kBufferSize;
        int n = SockReadBuffered(browserReader, std::span<char>(piece, static_cast<std::size_t>(want)), 5);
        if (n <= 0) return;
        length -= n;
    }
}

// Runs the handshake to its end, waiting on the socket when the library asks to.
int RunHandshake(CTX *ctx, SOCKET server, const ClientRequest &r) {
    HandshakeState &state = CurrentHandshake();
    state.serverHost = r.originHost;
    state.userCancelled = false;
    RandomFailedOnThisThread() = false;
    for (;;) {
        int result = KVL_SSL_Connect(ctx, static_cast<int>(server));
        if (result != KVL_SSL_ERR_READ_WAIT && result != KVL_SSL_ERR_WRITE_WAIT) return result;
        if (WaitForSocket(server, result == KVL_SSL_ERR_WRITE_WAIT, SendLimitSeconds()) != 1) return result;
    }
}

// The answer to a failed handshake and the end of its context.
int HandshakeFailed(ClientRequest *r, ContextOwner ctx, int result, int slot, const std::string &key) {
    SecureSlotTable &table = SecureSlots();
    if (slot >= 0) {
        // A failed resumption frees the slot it tried (unless it already went to another session).
        std::lock_guard<std::mutex> update(SessionUpdateMutex());
        std::lock_guard<std::mutex> slots(table.Lock());
        if (table.At(slot).key == key) table.FreeLocked(slot);
        table.At(slot).criticalCount = 0;
    }
    const char *reason = KVL_SSL_GetErrorReason(ctx->lastError ? ctx->lastError : result, 1);
    log_write(1, kFailFormat, reason);
    debug_trace(kFailFormat, reason);
    bool cancelled = CurrentHandshake().userCancelled;
    int code = cancelled ? kErrorUserCancel : result;
    std::string text = FormatErrorText(kFailFormat, cancelled ? "User Cancel" : reason);
    if (SendErrorAnswer(r, code, text) != 1) log_write(1, "ServerConncet_GetErrorPageXML -> Send error");
    KVL_SSL_Close(ctx.get());
    return -1;
}

// The count the request presents does not open the slot: the slot is freed, and the
// web-service client is told to update itself.
int CountMismatch(ClientRequest *r) {
    log_write(1, "secure slot: the presented critical count does not match; the slot is freed");
    debug_trace("secure slot: critical count mismatch\n");
    if (!InWebServiceMode()) return -1;
    ShowCountMismatchNotice(g_agentConfig.AgencyWebSite);
    if (SendErrorAnswer(r, kErrorCriticalCountMismatch, CountMismatchFaultText()) != 1)
        log_write(1, "ServerConncet_GetErrorPageXML -> Send error");
    return -1;
}

enum class SlotCheck { Resume, NewSession, Mismatch, NoContext, CopyFailed };

// Under the session-update and slot locks: may slot i be resumed? Fills the working copy.
SlotCheck CheckSlot(int slot, const ClientRequest &r, ContextOwner *copy) {
    SecureSlotTable &table = SecureSlots();
    std::lock_guard<std::mutex> update(SessionUpdateMutex());
    std::lock_guard<std::mutex> slots(table.Lock());
    SecureSlot &s = table.At(slot);
    if (s.free == 1) return SlotCheck::NewSession;
    if (!CriticalCountMatches(r.criticalCount, s.criticalCount)) {
        table.FreeLocked(slot);
        s.criticalCount = 0;
        return SlotCheck::Mismatch;
    }
    if (s.context == nullptr) return SlotCheck::NoContext;
    debug_trace("Alreay exist Session ID= %s", Hex(s.context->sessionId).c_str());
    copy->reset(BNSSL_CTX_Copy(s.context));
    if (!*copy) {
        log_write(0, "Resum BNSSL_CTX_Copy Error at %s (line:%d)\n", __FILE__, __LINE__);
        return SlotCheck::CopyFailed;
    }
    return SlotCheck::Resume;
}

// After a successful handshake: the slot that keeps the session, and its copy when
// the handshake was a full one. 1, or -1 when a resumed session lost its slot.
int KeepSession(ClientRequest *r, ContextOwner ctx, int slot, const std::string &key) {
    SecureSlotTable &table = SecureSlots();
    std::lock_guard<std::mutex> update(SessionUpdateMutex());
    if (slot < 0) {
        slot = table.Insert(key);
        if (slot < 0) {  // no slots at all: the session is used once
            r->sslContext = ctx.release();
            return 1;
        }
        std::lock_guard<std::mutex> slots(table.Lock());
        table.At(slot).criticalCount = 0;
    } else if (table.Exists(key) == 0) {
        table.Delete(key);
        return -1;
    }
    std::lock_guard<std::mutex> slots(table.Lock());
    SecureSlot &s = table.At(slot);
    s.owner = r->owner;
    r->sessionSlot = slot;
    if (ctx->sessionState != KVL_SSL_SESSION_NEW) {
        r->sslContext = ctx.release();
        return 1;
    }
    if (s.context) KVL_SSL_DestroyCTX(s.context);
    s.context = BNSSL_CTX_Copy(ctx.get());
    s.created = table.Now();
    s.lastUse = s.created;
    s.host = r->originHost;
    s.port = r->originPort;
    s.key = key;
    s.free = 0;
    r->sslContext = ctx.release();
    return 1;
}

}  // namespace

int SSLViaProxyServer(SOCKET proxy, ClientRequest *r, SocketReader *browserReader) {
    try {
        std::string request = TunnelRequest(r);
        Proxy_Write_Socket(proxy, request.data(), static_cast<int>(request.size()));

        TunnelReading reading(r);
        std::string answer;
        if (Read_Http_Header(&answer, r, &r->serverReader, 0, kTunnelWait) <= 0) {
            debug_trace("SSLViaProxyServer read header error at [%d]", __LINE__);
            return -1;
        }
        std::string_view firstLine;
        if (ReadLine(answer, &firstLine) <= 0 || WithoutLineEnd(firstLine).empty()) {
            debug_trace("SSLViaProxyServer wrong header format at [%d]", __LINE__);
            return -1;
        }
        std::string proxyConnection;
        if (HeaderValue(answer, "Proxy-Connection", &proxyConnection))
            r->serverKeepAlive = StartsWithNoCase(proxyConnection, "keep-alive") ? 1 : 0;
        else
            r->serverKeepAlive = request.find("\r\nProxy-Authorization:") != std::string::npos ? 1 : 0;

        std::vector<std::string_view> pieces = SplitPieces(firstLine, " \r\n");
        if (pieces.size() < 2) return -1;  // no status: nothing says the tunnel is open
        int64_t status = ReadDecimal(pieces[1]);
        if (status == 200) {
            if (r->serverReader.HasUnread()) return -1;  // the server never speaks first
            return 1;
        }
        if (status != 401 && status != 407) return -1;

        int64_t bodyLength = ContentLength(r->convertedHeader);
        debug_trace("XXX NTLM header=%d", static_cast<int>(bodyLength));
        SOCKET browser = static_cast<SOCKET>(r->browserSocket);
        Proxy_Write_Socket(browser, answer.data(), static_cast<int>(answer.size()));
        int64_t answerLength = ContentLength(answer);
        if (bodyLength > 0) DiscardRequestBody(browserReader, bodyLength);
        debug_trace("SSLViaProxyServer content length=%d", static_cast<int>(answerLength));
        if (answerLength > 0) Read_Data_From_Server(browser, answerLength, r, &r->serverReader);
        return 0;
    } catch (const std::exception &) {
        debug_trace("ssl via error at %s (line: %d)\n", __FILE__, __LINE__);
        return -1;
    }
}

int SSLConnection(SOCKET server, ClientRequest *r) {
    try {
        const std::string key = r->originHost + ":" + r->originPort;
        SecureSlotTable &table = SecureSlots();
        int slot = r->sessionSlot;
        debug_trace("INDEX = %d", slot);
        if (!table.InRange(slot)) slot = -1;

        ContextOwner ctx;
        if (slot >= 0) {
            switch (CheckSlot(slot, *r, &ctx)) {
            case SlotCheck::Resume:
                break;
            case SlotCheck::NewSession:
                slot = -1;
                break;
            case SlotCheck::Mismatch:
                return CountMismatch(r);
            case SlotCheck::NoContext:
            case SlotCheck::CopyFailed:
                return -1;
            }
        }

        int result;
        if (slot >= 0) {
            ctx->user = static_cast<int>(server);
            if (ssl_ctx_init(ctx.get()) != 0) {
                log_write(0, "ssl_ctx init at %s (line:%d)\n", __FILE__, __LINE__);
                return -1;
            }
            result = RunHandshake(ctx.get(), server, *r);
        } else {
            ctx.reset(KVL_SSL_CreateCTX());
            if (!ctx) return -1;
            if (ssl_ctx_init(ctx.get()) != 0) {
                log_write(0, "ssl_ctx init at %s (line:%d)\n", __FILE__, __LINE__);
                return -1;
            }
            ShowIcon(kIconOpening);
            result = RunHandshake(ctx.get(), server, *r);
            if (result == 0 && ctx->sessionId) debug_trace("first Session ID= %s", Hex(ctx->sessionId).c_str());
            ShowIcon(kIconNormal);
        }
        log_write(2, "ssl connect2 %d\n", result);
        debug_trace("ssl connect2 %d\n", result);

        if (result != 0) return HandshakeFailed(r, std::move(ctx), result, slot, key);
        if (ctx->sessionId == nullptr || ctx->sessionId->len <= 0) {
            r->sslContext = ctx.release();
            return 1;
        }
        return KeepSession(r, std::move(ctx), slot, key);
    } catch (const std::exception &) {
        log_write(0, "sslconnect function error %s (line:%d)\n", __FILE__, __LINE__);
        ShowIcon(kIconNormal);
        return -1;
    }
}

int SSL_ConnectServer(ClientRequest *r, SocketReader *browserReader) {
    if (!r->secure) return 1;
    try {
        SOCKET server = static_cast<SOCKET>(r->serverReader.socket);
        if (r->outerProxy && SSLViaProxyServer(server, r, browserReader) != 1) return -1;
        // From here the reader holds decrypted bytes only.
        r->serverReader.Empty();
        return SSLConnection(server, r) == 1 ? 1 : -1;
    } catch (const std::exception &) {
        log_write(0, "ssl connect server at %s (line: %d)\n", __FILE__, __LINE__);
        return -1;
    }
}

void InstallSecureRoad() {
    g_proxyHooks.openSecureSession = SSL_ConnectServer;
    g_proxyHooks.issueCriticalCount = sman_issue_count;
    g_proxyHooks.idleReaper = sman_garbage_collect;
    g_proxyHooks.listenerBound = sman_listener_started;
}
