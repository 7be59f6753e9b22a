// CBC-MAC over a block cipher of the cipher interface: zero IV, zero padding of a part
// last block, and for id 63 (DES) one more encryption of a zero block when the data fills
// whole blocks. The MAC is the last ciphertext block; no data gives a block of zeros.
#include "block_cipher.h"
#include "bytes.h"
#include "mac_members.h"

#include <algorithm>

namespace korvan::crypto {
namespace {

constexpr int kDesWithFinalBlock = 63;
constexpr size_t kMaxBlock = 32;

int CipherOf(int cipherId) {
    return cipherId == kDesWithFinalBlock ? BN_CIPHER_DES : cipherId;
}

size_t BlockSizeOf(int cipherId) {
    CipherInfo info{};
    BN_Cipher_GetInfo(&info, CipherOf(cipherId));
    return size_t(info.blockSize);
}

}  // namespace

bool IsCbcMacCipher(int cipherId) {
    switch (cipherId) {
    case BN_CIPHER_AES:
    case BN_CIPHER_BLOWFISH:
    case BN_CIPHER_CAST128:
    case BN_CIPHER_DES:
    case BN_CIPHER_RC2:
    case BN_CIPHER_RC5:
    case BN_CIPHER_SEED:
    case BN_CIPHER_SKIPJACK:
    case BN_CIPHER_TDES:
    case kDesWithFinalBlock:
        return true;
    default:
        return false;
    }
}

int CbcMacInit(CbcMacState &s, const uint8_t *key, size_t keyLen, int cipherId, const int *param) {
    if (!IsCbcMacCipher(cipherId)) return BN_ERR_MAC_CIPHER;
    s.cipherId = cipherId;
    const int cipher = CipherOf(cipherId);
    CipherParams p{};
    if (cipher == BN_CIPHER_RC2 || cipher == BN_CIPHER_RC5) {
        if (!param) return BN_ERR_INVALID_ARGUMENT;
        p.cipherParam = *param;
    }
    p.mode = BN_MODE_CBC;
    p.ivLen = unsigned(BlockSizeOf(cipher));
    p.padding = BN_PAD_ZERO;
    return BN_Cipher_Encrypt_Init(&s.cipher, key, unsigned(keyLen), cipher, &p);
}

// Only the chaining value and the held-back bytes matter: the data goes in pieces of one
// block, each of which writes at most one block of ciphertext into a scratch block.
int CbcMacUpdate(CbcMacState &s, const uint8_t *data, size_t len) {
    uint8_t scratch[kMaxBlock];
    const size_t block = BlockSizeOf(s.cipherId);
    for (size_t at = 0; at < len;) {
        const size_t piece = std::min(len - at, block);
        unsigned written = 0;
        BN_Cipher_Encrypt_Update(&s.cipher, scratch, &written, data + at, unsigned(piece));
        at += piece;
    }
    SecureZero(scratch, sizeof scratch);
    return 0;
}

int CbcMacFinal(CbcMacState &s, uint8_t *out, int *outLen) {
    if (s.cipherId == kDesWithFinalBlock || HeldBackBytes(s.cipher) != 0) {
        unsigned written = 0;
        BN_Cipher_Encrypt_Final(&s.cipher, out, &written);
    } else {
        CopyChainingValue(s.cipher, out);
    }
    *outLen = int(BlockSizeOf(s.cipherId));
    return 0;
}

}  // namespace korvan::crypto
