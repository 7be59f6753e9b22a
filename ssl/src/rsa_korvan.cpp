// The crypto seam's RSA half: a server's temporary public key and PKCS#1 v1.5 encryption.
#include "crypto_port.h"

#if __has_include("KorvanBigInt.h")
#include "KorvanBigInt.h"
#define KSSL_HAVE_RSA 1
#endif

namespace kssl::crypto {

#ifdef KSSL_HAVE_RSA
#error "wire the RSA calls"
#else
// Built before the big-integer half of the crypto library exists: no temporary keys.
RsaPublicKey *rsa_public_key(ByteView, ByteView) { return nullptr; }
void rsa_public_key_free(RsaPublicKey *) {}
int rsa_encrypt(RsaPublicKey *, ByteView, Bytes &) { return -1; }
#endif

}  // namespace kssl::crypto
