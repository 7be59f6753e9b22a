// The cipher and digest types of the base64 form, and its keyed digest.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan::spindra {

struct KwCipher {
    int cipherId;  // KorvanCrypto_v20's id
    size_t keyBytes;
    size_t ivBytes;  // the IV length the parameter block names
    size_t blockBytes;
};

struct KwDigest {
    int hashId;
    size_t digestBytes;  // also the key length
    size_t padBytes;     // 0x36 and 0x5C bytes in the inner and outer hash
};

// nullptr for a type the tables do not hold.
const KwCipher *FindKwCipher(unsigned cipherType);
const KwDigest *FindKwDigest(unsigned digestType);

// The largest digest (and key) of the digest table.
inline constexpr size_t kMaxKwDigest = 20;

// Overwrites key material and plaintext before their memory goes back.
inline void Wipe(void *p, size_t n) {
    volatile auto *bytes = static_cast<volatile uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) bytes[i] = 0;
}

// A fixed-size block of key material or digest, wiped when it goes.
template <size_t N>
struct SecretBytes {
    uint8_t bytes[N] = {};
    SecretBytes() = default;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;
    ~SecretBytes() { Wipe(bytes, N); }
};

// SSL 3.0's keyed hash: hash(key, pad 0x5C, hash(key, pad 0x36, data)). out receives
// digest.digestBytes; false when the hash fails.
bool KeyedDigest(const KwDigest &digest, const uint8_t *key, const uint8_t *data, size_t length, uint8_t *out);

}  // namespace korvan::spindra
