#include "ssl_session.h"

#include <winsock2.h>

#include <exception>
#include <memory>
#include <string>

#include "KorvanSSL.h"
#include "agent_config.h"
#include "cert_callbacks.h"
#include "client_request.h"
#include "cookie_store.h"
#include "count_mismatch_notice.h"
#include "error_answer.h"
#include "log.h"
#include "proxy_hooks.h"
#include "slot_resume.h"
#include "slot_service.h"
#include "socket_io.h"
#include "ssl_client.h"
#include "ssl_link.h"

int (*g_secureTrayIcon)(int iconId) = nullptr;

namespace {

constexpr int kIconOpening = 4110;
constexpr int kIconNormal = 224;
constexpr char kFailFormat[] = "SSL Connection Fail : %s\n";

struct ContextDestroy {
    void operator()(CTX *ctx) const { KVL_SSL_DestroyCTX(ctx); }
};
using ContextOwner = std::unique_ptr<CTX, ContextDestroy>;

void ShowIcon(int id) {
    if (g_agentConfig.Check == 1 && g_secureTrayIcon) g_secureTrayIcon(id);
}

// Runs the handshake to its end, waiting on the socket when the library asks to.
int RunHandshake(CTX *ctx, SOCKET server, const ClientRequest &r, const RunSettings &run) {
    HandshakeState &state = CurrentHandshake();
    state.serverHost = r.route.originHost;
    state.userCancelled = false;
    state.run = run;
    RandomFailedOnThisThread() = false;
    for (;;) {
        int result = KVL_SSL_Connect(ctx, static_cast<int>(server));
        if (result != KVL_SSL_ERR_READ_WAIT && result != KVL_SSL_ERR_WRITE_WAIT) return result;
        if (WaitForSocket(server, result == KVL_SSL_ERR_WRITE_WAIT, run.blockedWaitSeconds()) != 1) return result;
    }
}

// The answer to a failed handshake and the end of its context.
std::unique_ptr<ServerLink> HandshakeFailed(const ClientRequest &r, ServerLink &browser, ContextOwner ctx, int result,
                                            int slot, const std::string &key) {
    if (slot >= 0) FreeFailedResumption(SecureSlots(), slot, key);
    const char *reason = KVL_SSL_GetErrorReason(ctx->lastError ? ctx->lastError : result, 1);
    log_write(1, kFailFormat, reason);
    debug_trace(kFailFormat, reason);
    bool cancelled = CurrentHandshake().userCancelled;
    int code = cancelled ? kErrorUserCancel : result;
    std::string text = FormatErrorText(kFailFormat, cancelled ? "User Cancel" : reason);
    if (!SendErrorAnswer(browser, r.parsed.soap, code, text))
        log_write(1, "ServerConncet_GetErrorPageXML -> Send error");
    KVL_SSL_Close(ctx.get());
    return nullptr;
}

// The count the request presents does not open the slot (which keeps its session): the
// web-service client is told to update itself.
std::unique_ptr<ServerLink> CountMismatch(const ClientRequest &r, ServerLink &browser, const RunSettings &run) {
    log_write(1, "secure slot: the presented critical count does not match; the request is refused");
    debug_trace("secure slot: critical count mismatch\n");
    if (!run.webServiceMode()) return nullptr;
    ShowCountMismatchNotice(g_agentConfig.AgencyWebSite);
    if (!SendErrorAnswer(browser, r.parsed.soap, kErrorCriticalCountMismatch, CountMismatchFaultText()))
        log_write(1, "ServerConncet_GetErrorPageXML -> Send error");
    return nullptr;
}

}  // namespace

std::unique_ptr<ServerLink> SSLConnection(ServerLink &below, ClientRequest *r, ServerLink &browser,
                                          const RunSettings &run) {
    try {
        const SOCKET server = static_cast<SOCKET>(below.Socket());
        const Route &route = r->route;
        const std::string key = route.originHost + ":" + route.originPort;
        SecureSlotTable &table = SecureSlots();
        int slot = r->session.slot;
        debug_trace("INDEX = %d", slot);
        if (!table.InRange(slot)) slot = -1;

        ContextOwner ctx;
        if (slot >= 0) {
            CTX *copy = nullptr;
            switch (CheckSlot(table, slot, r->session.criticalCount, &copy)) {
            case SlotCheck::Resume:
                ctx.reset(copy);
                break;
            case SlotCheck::NewSession:
                slot = -1;
                break;
            case SlotCheck::Mismatch:
                return CountMismatch(*r, browser, run);
            case SlotCheck::NoContext:
            case SlotCheck::CopyFailed:
                return nullptr;
            }
        }

        int result;
        if (slot >= 0) {
            ctx->user = static_cast<int>(server);
            if (ssl_ctx_init(ctx.get()) != 0) {
                log_write(0, "ssl_ctx init at %s (line:%d)\n", __FILE__, __LINE__);
                return nullptr;
            }
            result = RunHandshake(ctx.get(), server, *r, run);
        } else {
            ctx.reset(KVL_SSL_CreateCTX());
            if (!ctx) return nullptr;
            if (ssl_ctx_init(ctx.get()) != 0) {
                log_write(0, "ssl_ctx init at %s (line:%d)\n", __FILE__, __LINE__);
                return nullptr;
            }
            ShowIcon(kIconOpening);
            result = RunHandshake(ctx.get(), server, *r, run);
            if (result == 0 && ctx->sessionId) debug_trace("first Session ID= %s", SessionIdText(*ctx).c_str());
            ShowIcon(kIconNormal);
        }
        log_write(2, "ssl connect2 %d\n", result);
        debug_trace("ssl connect2 %d\n", result);

        if (result != 0) return HandshakeFailed(*r, browser, std::move(ctx), result, slot, key);
        // A session without an id is not kept: it serves this request only.
        if (ctx->sessionId != nullptr && ctx->sessionId->len > 0) {
            int serving =
                KeepSession(table, {ctx.get(), slot, route.originHost, route.originPort, key, r->session.owner});
            if (serving == kSessionSlotLost) return nullptr;
            if (serving >= 0) {
                r->session.slot = serving;
                // The request goes out now: its answer's session cookies belong to the client
                // that holds the slot at this moment, whoever holds it when the answer is in.
                r->session.sessionMark = SessionMarkOfSlot(serving);
            }
        }
        return std::make_unique<SslLink>(ctx.release(), below);
    } catch (const std::exception &) {
        log_write(0, "sslconnect function error %s (line:%d)\n", __FILE__, __LINE__);
        ShowIcon(kIconNormal);
        return nullptr;
    }
}

void InstallSecureRoad() {
    g_proxyHooks.wrapSecure = SSLConnection;
    g_proxyHooks.issueCriticalCount = IssueSlotCriticalCount;
    g_proxyHooks.idleReaper = sman_garbage_collect;
    g_proxyHooks.listenerBound = NoteSlotsListenerStart;
    CookieSlots().UseSessionMarks(SessionMarkOfSlot);
}
