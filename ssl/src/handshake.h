// The two handshake state machines behind KVL_SSL_Connect and KVL_SSL_Accept.
#pragma once

#include "connection.h"

namespace kssl {

int run_client_handshake(SslConnection &c);
int run_server_handshake(SslConnection &c);

// Steps both roles take at the end of a handshake.
// Writes the pending ChangeCipherSpec, makes the keys when this side makes them now, and turns
// write protection on.
int write_change_cipher_spec(SslConnection &c, bool makeKeysNow);
// Builds this side's Finished and queues it for sending.
int queue_finished(SslConnection &c);
// Checks the peer's Finished, which counts only behind its ChangeCipherSpec.
int accept_finished(SslConnection &c);

}  // namespace kssl
