// The few primitives the SSL engine takes from KorvanCrypto_v20, behind one small seam so the
// engine's message flow does not depend on how the primitives are reached.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bytes.h"

namespace kssl::crypto {

constexpr int kMd5 = 2;
constexpr int kSha1 = 4;
constexpr int kHas160 = 5;
constexpr int kRc4 = 7;

// A running hash; a byte copy is an independent running hash (Finished works on copies).
struct HashContext {
    alignas(8) unsigned char bytes[224];
};

int hash_init(HashContext &ctx, int hashId);
int hash_update(HashContext &ctx, ByteView data);
// Writes the digest (at most 20 bytes here) and returns its length, or a negative code.
int hash_final(HashContext &ctx, uint8_t *out);

// Stream-cipher context of the fixed size the library lays out; the engine allocates it.
constexpr size_t kCipherContextSize = 4580;
int stream_init(void *ctx, ByteView key, int cipherId);
int stream_update(void *ctx, bool encrypt, const uint8_t *in, size_t length, uint8_t *out);

// One-shot CBC without padding; length is a whole number of blocks, out holds length bytes.
int cbc_encrypt(int cipherId, ByteView key, ByteView iv, const uint8_t *in, size_t length, uint8_t *out);
int cbc_decrypt(int cipherId, ByteView key, ByteView iv, const uint8_t *in, size_t length, uint8_t *out);

void random_bytes(uint8_t *out, size_t length);

// A server's temporary RSA public key from its big-endian modulus and exponent.
struct RsaPublicKey;
RsaPublicKey *rsa_public_key(ByteView modulus, ByteView exponent);
void rsa_public_key_free(RsaPublicKey *key);
// PKCS#1 v1.5 block type 2 encryption; out becomes as long as the modulus.
int rsa_encrypt(RsaPublicKey *key, ByteView data, Bytes &out);

}  // namespace kssl::crypto
