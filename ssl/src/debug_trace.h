// Debug output through the caller's entries: message trace (level 3), record dumps (4) and
// crypto dumps (5). No secret is ever handed to these entries.
#pragma once

#include "connection.h"

namespace kssl {

enum class Direction { Sent, Received };

// One trace line "(C->S)\t<name>\n" at level 3 and above.
void trace(SslConnection &c, Direction direction, const char *name);

bool record_dumps_on(const SslConnection &c);
bool crypto_dumps_on(const SslConnection &c);
void dump_record(SslConnection &c, const char *prefix, uint8_t type, const uint8_t *version, ByteView fragment);
// print(label) then hexdump(bytes), for crypto dumps of non-secret values only.
void dump_bytes(SslConnection &c, const char *label, ByteView bytes);
void print(SslConnection &c, const char *text);

}  // namespace kssl
