// What the SSL peer tools share: a server's session cache in memory (safe for several
// threads) and the cipher-code lists they take on the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "KorvanSSL.h"

namespace ssltest {

// Fills the create, read and write session entries with one process-wide store.
void use_session_store(SslCallbacks &callbacks);

// "04,0a" -> {0x04, 0x0a}
std::vector<uint8_t> cipher_codes(const std::string &list);

}  // namespace ssltest
