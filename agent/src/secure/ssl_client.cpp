#include "ssl_client.h"

#include <cstring>

#include "Dravik.h"
#include "KorvanCrypto.h"
#include "log.h"

SslClientConfig ClientConfigFor(int logLevelSSL) {
    SslClientConfig config{};
    constexpr unsigned char kSuites[] = {0x6D, 0x03, 0x04, 0x05, 0x0A};
    std::memcpy(config.cipherCodes, kSuites, sizeof kSuites);
    config.cipherCodeCount = sizeof kSuites;
    config.compressionCodes[0] = 0;
    config.compressionCodeCount = 1;
    config.debugLevel = (logLevelSSL >= 1 && logLevelSSL <= 3) ? static_cast<unsigned char>(logLevelSSL + 2) : 0;
    return config;
}

bool &RandomFailedOnThisThread() {
    thread_local bool failed = false;
    return failed;
}

int ssl_get_random(unsigned char *buf, int len) {
    if (buf == nullptr || len <= 0) return -1;
    BIN *bytes = KVL_BIN_New();
    bool done = false;
    if (bytes && KVL_Random(bytes, len) == 0 && bytes->len >= len && bytes->data) {
        std::memcpy(buf, bytes->data, static_cast<std::size_t>(len));
        done = true;
    }
    KVL_BIN_Free(bytes);
    if (done) return 0;
    log_write(1, "random bytes: the certificate library's generator failed\n");
    if (BN_GetRandom(buf, len) == 0) return 0;
    log_write(0, "random bytes: no generator answered; the handshake stops\n");
    RandomFailedOnThisThread() = true;
    return -1;
}

CTX *BNSSL_CTX_Copy(const CTX *ctx) {
    if (ctx == nullptr) return nullptr;
    CTX *copy = KVL_SSL_CopyCTX(ctx);
    if (copy == nullptr) return nullptr;
    if (ctx->peerChain && copy->peerChain == nullptr) copy->peerChain = KVL_SSL_BLIST_Copy(ctx->peerChain);
    return copy;
}
