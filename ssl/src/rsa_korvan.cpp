// The crypto seam's RSA half: a server's temporary public key and PKCS#1 v1.5 encryption.
#include <new>

#include "KorvanBigInt.h"
#include "crypto_port.h"

namespace kssl::crypto {

struct RsaPublicKey {
    ::RsaPublicKey *key;
};

namespace {

// A new integer holding the big-endian bytes; OS2IP grows it when the bytes need more words.
BigInt *integer_from(ByteView bytes) {
    BigInt *x = BN_BigInt_New(static_cast<int>(bytes.size() / 4));
    if (x && BN_PKCS1_OS2IP(x, bytes.data(), static_cast<int>(bytes.size())) != 0) {
        BN_BigInt_Free(x);
        return nullptr;
    }
    return x;
}

}  // namespace

RsaPublicKey *rsa_public_key(ByteView modulus, ByteView exponent) {
    ::RsaPublicKey *key = BN_RSA_PublicKey_New();
    if (!key) return nullptr;
    key->modulus = integer_from(modulus);
    key->exponent = integer_from(exponent);
    auto *holder = key->modulus && key->exponent ? new (std::nothrow) RsaPublicKey{key} : nullptr;
    if (!holder) BN_RSA_PublicKey_Free(key);
    return holder;
}

void rsa_public_key_free(RsaPublicKey *key) {
    if (!key) return;
    BN_RSA_PublicKey_Free(key->key);
    delete key;
}

// The largest temporary key taken: 8,192 bits, far beyond any export key.
constexpr int kMaxModulusBytes = 1024;

int rsa_encrypt(RsaPublicKey *key, ByteView data, Bytes &out) {
    if (!key) return -1;
    // The encryption is as long as the modulus, so the server's key decides how much is
    // written; and a valid public exponent is below the modulus, which also bounds the work.
    const ::RsaPublicKey &k = *key->key;
    const int modulusBytes = BN_BigInt_ByteLength(k.modulus);
    if (modulusBytes <= 0 || modulusBytes > kMaxModulusBytes || BN_BigInt_Compare(k.exponent, k.modulus) >= 0)
        return -1;
    out.resize(static_cast<size_t>(modulusBytes));
    int length = static_cast<int>(out.size());
    const int e = BN_PKCS1_V15_Encrypt(out.data(), &length, data.data(), static_cast<int>(data.size()), key->key);
    if (e != 0 || length <= 0 || length > static_cast<int>(out.size())) return e ? e : -1;
    out.resize(static_cast<size_t>(length));
    return 0;
}

}  // namespace kssl::crypto
