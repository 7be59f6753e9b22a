// The two handshake state machines behind KVL_SSL_Connect and KVL_SSL_Accept.
#pragma once

#include "connection.h"

namespace kssl {

int run_client_handshake(SslConnection &c);
int run_server_handshake(SslConnection &c);

}  // namespace kssl
