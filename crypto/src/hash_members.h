// The hash members' own states and operations, used by the hash interface and
// directly by the random generator (SHA-1).
#pragma once

#include <cstddef>
#include <cstdint>

namespace korvan::crypto {

// Member states hold only 32-bit words and bytes, so a context needs 4-byte alignment only.
struct Md2State {
    uint32_t count;  // buffered bytes, 0 to 15
    uint8_t x[16];
    uint8_t checksum[16];
    uint8_t buffer[16];
};

// MD5, SHA-1, HAS-160 and RIPEMD-160: bit count as two words, low then high.
struct Md5State {
    uint32_t h[4];
    uint32_t bits[2];
    uint8_t buffer[64];
};
struct Digest160State {
    uint32_t h[5];
    uint32_t bits[2];
    uint8_t buffer[64];
};
using Sha1State = Digest160State;

// SHA-224/256: byte count as two words, low then high.
struct Sha256State {
    uint32_t h[8];
    uint32_t bytes[2];
    uint8_t buffer[64];
};

// SHA-384/512: eight 64-bit chaining words kept as native-order word pairs, and a
// 128-bit byte count as four words, least significant first.
struct Sha512State {
    uint32_t h[16];
    uint32_t bytes[4];
    uint8_t buffer[128];
};

void Md2Init(Md2State &s);
void Md2Update(Md2State &s, const uint8_t *data, size_t len);
void Md2Final(Md2State &s, uint8_t *out);

void Md5Init(Md5State &s);
void Md5Update(Md5State &s, const uint8_t *data, size_t len);
void Md5Final(Md5State &s, uint8_t *out);
// The bare compression, and MD5-MAC's variant that adds roundKeys[r] in every step of round r.
void Md5Compress(uint32_t h[4], const uint8_t *blocks, size_t count);
void Md5CompressKeyed(uint32_t h[4], const uint8_t *blocks, size_t count, const uint32_t roundKeys[4]);

void Sha1Init(Sha1State &s);
void Sha1Update(Sha1State &s, const uint8_t *data, size_t len);
void Sha1Final(Sha1State &s, uint8_t *out);
// The bare compression of blocks (64 bytes each) into a chaining value.
void Sha1Compress(uint32_t h[5], const uint8_t *blocks, size_t count);

void Has160Init(Digest160State &s);
void Has160Update(Digest160State &s, const uint8_t *data, size_t len);
void Has160Final(Digest160State &s, uint8_t *out);

void Ripemd160Init(Digest160State &s);
void Ripemd160Update(Digest160State &s, const uint8_t *data, size_t len);
void Ripemd160Final(Digest160State &s, uint8_t *out);

void Sha256Init(Sha256State &s);
void Sha224Init(Sha256State &s);
void Sha256Update(Sha256State &s, const uint8_t *data, size_t len);
void Sha256Final(Sha256State &s, uint8_t *out, size_t digestBytes);  // 32 or 28

void Sha512Init(Sha512State &s);
void Sha384Init(Sha512State &s);
void Sha512Update(Sha512State &s, const uint8_t *data, size_t len);
void Sha512Final(Sha512State &s, uint8_t *out, size_t digestBytes);  // 64 or 48

}  // namespace korvan::crypto
