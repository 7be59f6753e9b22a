// The three kinds of MAC behind the MAC interface: their states, which lie in the caller's
// 4,592-byte context, and their set-up, update and final. Lengths are checked by the
// interface; data is never NULL here unless its length is 0.
#pragma once

#include "KorvanCrypto.h"

#include <cstddef>
#include <cstdint>

namespace korvan::crypto {

inline constexpr size_t kHmacMaxBlock = 128;

struct HmacState {
    int32_t hashId;
    uint8_t k0[kHmacMaxBlock];  // the key, or the digest of a long key, zero-filled
    int32_t k0Len;              // the hash's block size
    HashInfo info;
    HashContext hash;  // the inner hash, then the outer
};

struct CbcMacState {
    int32_t cipherId;  // as the MAC id names it: 63 stays 63
    CipherContext cipher;
};

struct Md5MacState {
    uint32_t h[4];
    uint32_t bits[2];  // low word, then high
    uint8_t buffer[64];
    uint32_t k1[4];  // added in every step of round r
    uint8_t k2[16];  // the key of the closing block
};

int HmacInit(HmacState &s, const uint8_t *key, size_t keyLen, int hashId);
int HmacUpdate(HmacState &s, const uint8_t *data, size_t len);
int HmacFinal(HmacState &s, uint8_t *out, int *outLen);

// The cipher ids a CBC-MAC runs on (63 included); others are BN_ERR_MAC_CIPHER.
bool IsCbcMacCipher(int cipherId);
int CbcMacInit(CbcMacState &s, const uint8_t *key, size_t keyLen, int cipherId, const int *param);
int CbcMacUpdate(CbcMacState &s, const uint8_t *data, size_t len);
int CbcMacFinal(CbcMacState &s, uint8_t *out, int *outLen);

int Md5MacInit(Md5MacState &s, const uint8_t *key, size_t keyLen);
int Md5MacUpdate(Md5MacState &s, const uint8_t *data, size_t len);
int Md5MacFinal(Md5MacState &s, uint8_t *out, int *outLen);

}  // namespace korvan::crypto
