// Temporary RSA seam for trees without the crypto library's big-integer half: a server's
// temporary key cannot be used (39003 at ServerKeyExchange, 39171 at ClientKeyExchange).
#include "crypto_port.h"

namespace kssl::crypto {

RsaPublicKey *rsa_public_key(ByteView, ByteView) { return nullptr; }
void rsa_public_key_free(RsaPublicKey *) {}
int rsa_encrypt(RsaPublicKey *, ByteView, Bytes &) { return -1; }

}  // namespace kssl::crypto
