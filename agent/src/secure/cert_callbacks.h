// The certificate services the SSL library calls back during a handshake: the user's
// certificate and signature, the server's certificate check and its public key.
#pragma once

#include <string>

#include "KorvanSSL.h"

int verify_cert(unsigned char certFormat, BLIST *peerChain);
int user_cert_callback(unsigned char *ownCertFormatOut, BLIST *chainOut, BLIST *requestedCANames);
int compute_signature(BIN *sigOut, int use, BIN *digest);
int verify_signature(BIN *signature, int use, BIN *digest, unsigned char certFormat, BIN *peerCert);
int public_encrypt(BIN *out, int use, BIN *preMaster, unsigned char certFormat, BIN *peerCert);

// The handshake running on this thread. The session code sets the server host and
// clears the cancel mark before each KVL_SSL_Connect; the certificate services read the
// host (for the name check) and mark a cancelled selection, which the session code
// reads after a failed handshake.
struct HandshakeState {
    std::string serverHost;
    bool userCancelled = false;
};
HandshakeState &CurrentHandshake();
