// Cipher id to member: the ciphers this library computes or binds.
#include "block_cipher.h"

#include "KorvanCrypto.h"

namespace korvan::crypto {

const CipherMember *FindCipherMember(int cipherId) {
    switch (cipherId) {
    case BN_CIPHER_AES:
        return &kAes;
    case BN_CIPHER_RC4:
        return &kRc4;
    case BN_CIPHER_SEED:
        return &kSeed;
    case BN_CIPHER_ARIA:
        return &kAria;
    case BN_CIPHER_DES:
        return &kDes;
    case BN_CIPHER_TDES:
        return &kTripleDes;
    case BN_CIPHER_EXT_A:
        return &kExternalA;
    case BN_CIPHER_EXT_A_BE:
        return &kExternalABigEndian;
    case BN_CIPHER_EXT_B:
        return &kExternalB;
    case BN_CIPHER_BLOWFISH:
        return &kBlowfish;
    case BN_CIPHER_CAST128:
        return &kCast128;
    case BN_CIPHER_RC2:
        return &kRc2;
    case BN_CIPHER_RC5:
        return &kRc5;
    case BN_CIPHER_SKIPJACK:
        return &kSkipjack;
    default:
        return nullptr;
    }
}

}  // namespace korvan::crypto
