// Context life cycle and the handshake exports. No exception leaves an export: running out of
// memory inside the engine becomes 39003.
#include <algorithm>
#include <cstddef>
#include <new>

#include "errors.h"
#include "handshake.h"
#include "key_schedule.h"

namespace kssl {

#if defined(_WIN32) && !defined(_WIN64)
// The records the agent fills and reads keep their 32-bit layouts.
static_assert(sizeof(SslCallbacks) == 19 * 4, "19 callback slots");
static_assert(sizeof(SslClientConfig) == 32 && offsetof(SslClientConfig, debugLevel) == 28, "client configuration");
static_assert(sizeof(SslServerConfig) == 40 && offsetof(SslServerConfig, certificateTypeCount) == 32 &&
                  offsetof(SslServerConfig, debugLevel) == 36,
              "server configuration");
static_assert(sizeof(BLIST) == 8 && sizeof(BIN) == 8, "list node and buffer");
static_assert(offsetof(CTX, user) == 0 && offsetof(CTX, lastError) == 4 && offsetof(CTX, sessionState) == 8 &&
                  offsetof(CTX, ownChain) == 12 && offsetof(CTX, peerChain) == 16 && offsetof(CTX, sessionId) == 20,
              "public members of the context");
#endif

namespace {

template <typename F>
int guarded(CTX *ctx, F &&body) {
    if (!ctx || !ctx->connection) return kInvalidInput;
    ctx->lastError = kOk;
    int result;
    try {
        result = body(*ctx->connection);
    } catch (const std::bad_alloc &) { result = kMallocFailed; } catch (...) {
        result = kMallocFailed;
    }
    ctx->lastError = result;
    return result;
}

int init_common(SslConnection &c, Role role, const SslCallbacks &callbacks, const uint8_t *codes, int codeCount,
                const uint8_t *compression, int compressionCount, uint8_t debugLevel) {
    c.role = role;
    c.callbacks = callbacks;
    const size_t nCodes = static_cast<size_t>(std::clamp(codeCount, 0, 16));
    const size_t nCompression = static_cast<size_t>(std::clamp(compressionCount, 0, 4));
    try {
        c.offeredSuites = suite_list_from_codes({codes, nCodes});
    } catch (const std::bad_alloc &) { return kNoCipherSuites; }
    try {
        c.offeredCompression = compression_list_from_codes({compression, nCompression});
    } catch (const std::bad_alloc &) { return kNoCompressionMethods; }
    c.debugLevel = debugLevel;
    c.version = {3, 0};
    c.handshakeState = 0;
    return kOk;
}

}  // namespace
}  // namespace kssl

using namespace kssl;

extern "C" {

const char *KVL_SSL_GetVersion(void) {
    return "1.6.0.0";
}

CTX *KVL_SSL_CreateCTX(void) {
    auto *ctx = static_cast<CTX *>(KVL_calloc(1, sizeof(CTX)));
    if (!ctx) return nullptr;
    ctx->connection = new (std::nothrow) SslConnection;
    if (!ctx->connection) {
        KVL_free(ctx);
        return nullptr;
    }
    ctx->connection->ctx = ctx;
    return ctx;
}

void KVL_SSL_DestroyCTX(CTX *ctx) {
    if (!ctx) return;
    delete ctx->connection;  // runs the per-handshake reset
    KVL_SSL_BLIST_Free(ctx->ownChain);
    KVL_SSL_BLIST_Free(ctx->peerChain);
    KVL_BIN_Free(ctx->sessionId);
    KVL_free(ctx);
}

CTX *KVL_SSL_CopyCTX(const CTX *source) {
    if (!source || !source->connection) return nullptr;
    CTX *copy = KVL_SSL_CreateCTX();
    if (!copy) return nullptr;
    const SslConnection &from = *source->connection;
    SslConnection &to = *copy->connection;
    try {
        copy->user = source->user;
        copy->lastError = source->lastError;
        to.role = from.role;
        to.callbacks = from.callbacks;
        to.offeredSuites = from.offeredSuites;
        to.offeredCompression = from.offeredCompression;
        to.certificateTypes = from.certificateTypes;
        to.requestClientCertificate = from.requestClientCertificate;
        to.debugLevel = from.debugLevel;
        to.ownFormat = from.ownFormat;
        to.signatureType = from.signatureType;
        copy->ownChain = KVL_SSL_BLIST_Copy(source->ownChain);
        to.caNames = KVL_SSL_BLIST_Copy(from.caNames);
        if (from.role == Role::Client) {
            to.version = from.version;
            to.suite = from.suite;
            to.compression = from.compression;
            to.sessionTag = from.sessionTag;
            copy->sessionId = KVL_SSL_BIN_Copy(source->sessionId);
            to.masterSecret = from.masterSecret;
            to.params = from.params;
        }
    } catch (const std::bad_alloc &) {
        // A member that could not be copied stays empty; the copy is still usable.
    }
    return copy;
}

int KVL_SSL_InitClient(CTX *ctx, const SslCallbacks *callbacks, const SslClientConfig *config) {
    if (!callbacks || !config) return kInvalidInput;
    return guarded(ctx, [&](SslConnection &c) {
        return init_common(c, Role::Client, *callbacks, config->cipherCodes, config->cipherCodeCount,
                           config->compressionCodes, config->compressionCodeCount, config->debugLevel);
    });
}

int KVL_SSL_InitServer(CTX *ctx, const SslCallbacks *callbacks, const SslServerConfig *config) {
    if (!callbacks || !config) return kInvalidInput;
    return guarded(ctx, [&](SslConnection &c) {
        if (int e = init_common(c, Role::Server, *callbacks, config->cipherCodes, config->cipherCodeCount,
                                config->compressionCodes, config->compressionCodeCount, config->debugLevel))
            return e;
        c.requestClientCertificate = config->requestClientCertificate;
        c.certificateTypes.clear();
        if (c.requestClientCertificate) {
            const size_t n = static_cast<size_t>(std::clamp(config->certificateTypeCount, 0, 3));
            c.certificateTypes.assign(config->certificateTypes, config->certificateTypes + n);
        }
        if (c.callbacks.certcb_getselfcertificate) {
            BLIST *node = KVL_SSL_BLIST_New();
            if (!node) return static_cast<int>(kMallocFailed);
            KVL_SSL_BLIST_Free(ctx->ownChain);
            ctx->ownChain = node;
            if (c.callbacks.certcb_getselfcertificate(&c.ownFormat, node, nullptr) != 0)
                return static_cast<int>(kGetSelfCertificateFailed);
            c.signatureType = 2;
        }
        if (c.callbacks.certcb_getcadnlist) {
            BLIST *node = KVL_SSL_BLIST_New();
            if (!node) return static_cast<int>(kMallocFailed);
            KVL_SSL_BLIST_Free(c.caNames);
            c.caNames = node;
            if (c.callbacks.certcb_getcadnlist(node) != 0) return static_cast<int>(kGetCaDnListFailed);
        }
        c.handshakeState = 0;
        return static_cast<int>(kOk);
    });
}

int KVL_SSL_Connect(CTX *ctx, int user) {
    return guarded(ctx, [&](SslConnection &c) {
        if (c.handshakeState == 0) ctx->user = user;
        return run_client_handshake(c);
    });
}

int KVL_SSL_Accept(CTX *ctx, int user) {
    return guarded(ctx, [&](SslConnection &c) {
        if (c.handshakeState == 0) ctx->user = user;
        return run_server_handshake(c);
    });
}

}  // extern "C"
