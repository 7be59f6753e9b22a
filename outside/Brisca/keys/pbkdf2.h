// HMAC and PBKDF2 (RFC 8018) over the crypto library's hashes, for password-protected keys.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace brisca {

using ByteSpan = std::span<const uint8_t>;

// HMAC of data under key with the hash (BN_HASH_*); empty when the hash is unknown.
std::vector<uint8_t> hmac(int hashId, ByteSpan key, ByteSpan data);

// PBKDF2 with HMAC over the hash; empty when the hash is unknown or an argument is out of range.
std::vector<uint8_t> pbkdf2(int hashId, ByteSpan password, ByteSpan salt, uint32_t iterations, size_t length);

}  // namespace brisca
