// One builder and one reader per handshake message and role. Builders return the message
// body; the state machines add it to the running hashes and the flight (queue_message).
#pragma once

#include "connection.h"
#include "errors.h"

namespace kssl {

// Adds a built message to the running hashes, toggles its seen bit, traces it and appends it to
// the flight; accepted() does the same for a received message, without the flight.
void queue_message(SslConnection &c, Message m, uint16_t seenBit, const char *traceName);
void accepted(SslConnection &c, const Message &m, uint16_t seenBit, const char *traceName);

int build_client_hello(SslConnection &c, Message &out);
int build_server_hello(SslConnection &c, Message &out);
int build_certificate(SslConnection &c, Message &out);
int build_certificate_request(SslConnection &c, Message &out);
int build_client_key_exchange(SslConnection &c, Message &out);
int build_certificate_verify(SslConnection &c, Message &out);
int build_finished(SslConnection &c, Message &out);

int read_client_hello(SslConnection &c, const Message &m);
int read_v2_client_hello(SslConnection &c, const Message &m);
int read_server_hello(SslConnection &c, const Message &m);
int read_certificate(SslConnection &c, const Message &m);
int read_server_key_exchange(SslConnection &c, const Message &m);
int read_certificate_request(SslConnection &c, const Message &m);
int read_client_key_exchange(SslConnection &c, const Message &m);
int read_certificate_verify(SslConnection &c, const Message &m);
int read_finished(SslConnection &c, const Message &m);

// The certificate format code of a first certificate: 0x30 -> 1, 0x01 -> 3, else 5.
uint8_t certificate_format(ByteView certificate);

}  // namespace kssl
