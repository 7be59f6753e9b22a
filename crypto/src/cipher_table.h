// The cipher ids and their sizes, shared by the frame and the cipher interface.
#pragma once

#include "KorvanCrypto.h"

namespace korvan::crypto {

struct CipherIdEntry {
    int id;
    CipherInfo info;
};

inline constexpr CipherIdEntry kCipherIds[] = {
    {BN_CIPHER_AES, {1, 16, 16, 16, 32, 8}},      {BN_CIPHER_BLOWFISH, {1, 8, 16, 4, 56, 1}},
    {BN_CIPHER_CAST128, {1, 8, 16, 5, 16, 1}},    {BN_CIPHER_DES, {1, 8, 8, 8, 8, 0}},
    {BN_CIPHER_RC2, {1, 8, 16, 1, 128, 1}},       {BN_CIPHER_RC4, {0, 1, 16, 1, 256, 1}},
    {BN_CIPHER_RC5, {1, 8, 16, 0, 255, 1}},       {BN_CIPHER_SEED, {1, 16, 16, 16, 16, 0}},
    {BN_CIPHER_SKIPJACK, {1, 8, 10, 10, 10, 0}},  {BN_CIPHER_TDES, {1, 8, 24, 8, 24, 8}},
    {BN_CIPHER_ARIA, {1, 16, 16, 16, 32, 8}},     {BN_CIPHER_EXT_A, {1, 16, 16, 16, 16, 0}},
    {BN_CIPHER_EXT_A_BE, {1, 16, 16, 16, 16, 0}}, {BN_CIPHER_EXT_B, {1, 32, 32, 32, 32, 0}},
};

constexpr const CipherInfo *FindCipherInfo(int id) {
    for (const auto &entry : kCipherIds)
        if (entry.id == id) return &entry.info;
    return nullptr;
}

}  // namespace korvan::crypto
