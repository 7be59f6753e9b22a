// SSL 3.0 cryptography of one connection: running hashes, master secret and key block,
// Finished and CertificateVerify hashes, record MACs and record protection.
#pragma once

#include <array>
#include <optional>

#include "connection.h"
#include "errors.h"

namespace kssl {

int start_running_hashes(SslConnection &c);
void add_to_running_hashes(SslConnection &c, const Message &m);
void add_bytes_to_running_hashes(SslConnection &c, ByteView bytes);

// derive(secret, first, second, n): the 16 x n bytes of MD5(secret || SHA-1(label || secret ||
// first || second)) blocks with the labels A, BB, CCC, ...
Bytes derive(ByteView secret, ByteView first, ByteView second, int n);

int make_master_secret(SslConnection &c);
int make_keys(SslConnection &c);

using FinishedHash = std::array<uint8_t, 36>;
FinishedHash finished_hash(SslConnection &c, Role sender);
// 36 bytes (signature type 2) or 20 (type 4); nullopt for any other type.
std::optional<Bytes> certificate_verify_digest(SslConnection &c, uint8_t signatureType);

// The record MAC of the writing (own) or reading (peer) side; advances that sequence number.
int record_mac(SslConnection &c, bool writing, uint8_t type, ByteView fragment, Bytes &mac);

// Appends the protected fragment (plaintext, MAC, padding, encrypted) to out.
int protect_record(SslConnection &c, uint8_t type, ByteView plaintext, Bytes &out);
// Decrypts and checks a received record in place.
int unprotect_record(SslConnection &c, Record &record);

}  // namespace kssl
