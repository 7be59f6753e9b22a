// Cipher id to member: the ciphers this library computes or binds.
#include "block_cipher.h"

#include "KorvanCrypto.h"

namespace korvan::crypto {

const CipherMember *FindCipherMember(int cipherId) {
    switch (cipherId) {
        case BN_CIPHER_SEED: return &kSeed;
        default: return nullptr;
    }
}

}  // namespace korvan::crypto
