// The agent's side of the SSL library's client interface: the configuration every
// server session starts from, the callback block, the socket transport, the random
// bytes and the copy of a cached context that a resumed session starts from.
#pragma once

#include "KorvanSSL.h"

// Suites 0x0109 (private), 0x0003, 0x0004, 0x0005, 0x000A; no compression; the
// library's debug level from the LogLevelSSL setting (1..3 -> 3..5, else 0).
SslClientConfig ClientConfigFor(int logLevelSSL);

// Fills len random bytes from Dravik's generator, or else from the crypto library's:
// 0, or -1 with buf unchanged, the failure noted for this thread's handshake.
int ssl_get_random(unsigned char *buf, int len);
// The random bytes of this thread's handshake could not be had: its transport then
// refuses to send, so no handshake goes on with them. Cleared before each handshake.
bool &RandomFailedOnThisThread();

// A copy of ctx with its peer chain (the library's copy leaves it out); nullptr when
// the copy fails. The caller destroys it with KVL_SSL_DestroyCTX.
CTX *BNSSL_CTX_Copy(const CTX *ctx);

// The process-wide callback block handed to every KVL_SSL_InitClient.
const SslCallbacks &AgentSslCallbacks();
// KVL_SSL_InitClient with the callback block and the configuration of the moment.
int ssl_ctx_init(CTX *ctx);

// The socket transport behind the library (the user word is the socket): waits with
// select while the non-blocking socket would block.
int ssl_recv(int sock, unsigned char *buf, int len);
int ssl_send(int sock, const unsigned char *buf, int len);
