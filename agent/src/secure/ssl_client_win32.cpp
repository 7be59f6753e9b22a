// The callback block and the socket transport of the SSL library's client side.
#include <winsock2.h>

#include "agent_config.h"
#include "cert_callbacks.h"
#include "log.h"
#include "run_mode.h"
#include "ssl_client.h"

namespace {

SslCallbacks BuildCallbacks() {
    SslCallbacks block{};
    block.certcb_verifycertificate = verify_cert;
    block.certcb_getselfcertificate = user_cert_callback;
    block.certcb_computesignature = compute_signature;
    block.certcb_verifysignature = verify_signature;
    block.certcb_encryptmessage = public_encrypt;
    block.debugcb_print = ssl_debug_print;
    // The hexdump and keys entries stay empty: no key, secret or decrypted byte
    // reaches the SSL log at any level.
    block.debugcb_record = [](unsigned char type, const unsigned char *version, const unsigned char *length,
                              BIN *fragment) { ssl_debug_record(type, version, length, fragment); };
    block.tempkeycb_getrandom = ssl_get_random;
    block.iocb_recv = ssl_recv;
    block.iocb_send = ssl_send;
    return block;
}

// Seconds a blocked socket is awaited: 30 in web-service mode, else 60.
long TransportWait() {
    return InWebServiceMode() ? 30 : 60;
}

// Both to the debug trace and to the log at WARNING.
#define TRANSPORT_LOG(...)         \
    do {                           \
        debug_trace(__VA_ARGS__);  \
        log_write(1, __VA_ARGS__); \
    } while (0)

// Waits until the blocked socket is ready; false (after the log line) on a time-out,
// a select error or a wake without the socket.
bool WaitReady(SOCKET s, bool forWrite, int line) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval limit{TransportWait(), 0};
    int n = select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &limit);
    const char *file = __FILE__;
    if (n == 0) {
        TRANSPORT_LOG(forWrite ? "select SEND TIMEOUT: LINE(%d) at %s\n" : "select RECV TIMEOUT: LINE(%d) at %s\n",
                      line, file);
    } else if (n < 0 && forWrite) {
        TRANSPORT_LOG("select SEND ERROR: LINE(%d) at %s\n", line, file);
    } else if (n < 0) {
        TRANSPORT_LOG("select RECV ERROR: err=%d LINE(%d) at %s\n", WSAGetLastError(), line, file);
    } else if (!FD_ISSET(s, &set) && forWrite) {
        TRANSPORT_LOG("Select SEND wakes but FD_ISSET() FAILS\n");
    } else if (!FD_ISSET(s, &set)) {
        TRANSPORT_LOG("Select RECV : FD_ISSET() FAILS LINE(%d) at %s\n", line, file);
    } else {
        return true;
    }
    return false;
}

}  // namespace

const SslCallbacks &AgentSslCallbacks() {
    static const SslCallbacks block = BuildCallbacks();
    return block;
}

int ssl_ctx_init(CTX *ctx) {
    SslClientConfig config = ClientConfigFor(g_agentConfig.LogLevelSSL);
    return KVL_SSL_InitClient(ctx, &AgentSslCallbacks(), &config);
}

int ssl_recv(int sock, unsigned char *buf, int len) {
    SOCKET s = static_cast<SOCKET>(static_cast<unsigned int>(sock));
    for (;;) {
        int n = recv(s, reinterpret_cast<char *>(buf), len, 0);
        if (n >= 0) return n;
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            TRANSPORT_LOG("In Recv() another error %d\n", error);
            return -1;
        }
        if (!WaitReady(s, false, __LINE__)) return -1;
    }
}

int ssl_send(int sock, const unsigned char *buf, int len) {
    // Without trustworthy random bytes the handshake must not send what they made.
    if (RandomFailedOnThisThread()) return -1;
    SOCKET s = static_cast<SOCKET>(static_cast<unsigned int>(sock));
    for (;;) {
        int n = send(s, reinterpret_cast<const char *>(buf), len, 0);
        if (n >= 0) return n;
        int error = WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            TRANSPORT_LOG("In Send() another error %d\n", error);
            return -1;
        }
        if (!WaitReady(s, true, __LINE__)) return -1;
    }
}
