// The certificate services the SSL library calls back during a handshake: the user's
// certificate and signature, the server's certificate check and its public key.
#pragma once

#include <string>

#include "KorvanSSL.h"
#include "run_mode.h"

int verify_cert(unsigned char certFormat, BLIST *peerChain);
int user_cert_callback(unsigned char *ownCertFormatOut, BLIST *chainOut, BLIST *requestedCANames);
int compute_signature(BIN *sigOut, int use, BIN *digest);
int verify_signature(BIN *signature, int use, BIN *digest, unsigned char certFormat, BIN *peerCert);
int public_encrypt(BIN *out, int use, BIN *preMaster, unsigned char certFormat, BIN *peerCert);

// The handshake running on this thread. The session code sets the server host and the
// connection's run settings and clears the cancel mark before each KVL_SSL_Connect; the
// certificate services read the host (for the name check) and mark a cancelled
// selection, which the session code reads after a failed handshake. The library's
// callbacks carry no word of the caller's but the socket, so the transport and the
// certificate selection take the run settings from here, for the handshake and for the
// reads and writes of the session that follow it on the same thread.
struct HandshakeState {
    std::string serverHost;
    bool userCancelled = false;
    RunSettings run;
};
HandshakeState &CurrentHandshake();
