/* KorvanCSP_v20: RSA operations on keys held as bytes. Output BINs are filled with
 * KorvanIO_v20 blocks that the caller owns. Private keys are RSAPrivateKey or unencrypted
 * PKCS#8 encodings; public keys are RSAPublicKey encodings (a certificate's subject public
 * key bits) or whole SubjectPublicKeyInfo encodings. */
#ifndef KORVAN_CSP_H
#define KORVAN_CSP_H

#include "KorvanIO.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Schemes: 9 signs and verifies the data as it stands in a PKCS#1 v1.5 block type 1
 * (no DigestInfo; SSL 3.0's 36-byte MD5 and SHA-1 digest); 1 encrypts with PKCS#1 v1.5. */
enum { KVL_CSP_RAW_SIGNATURE = 9, KVL_CSP_PKCS1_ENCRYPTION = 1 };
enum {
    KVL_CSP_ERR_ARGUMENT = -1001,
    KVL_CSP_ERR_SCHEME = -1002,
    KVL_CSP_ERR_KEY = -1003,
    KVL_CSP_ERR_MEMORY = -1004,
};

int KVL_CSP_ComputeSignature(BIN *signatureOut, const BIN *data, const BIN *privateKey, int scheme, int flags);
int KVL_CSP_PublicEncrypt(BIN *out, const BIN *data, const BIN *publicKey, int scheme, int flags);
/* 0 only when the signature is exactly as long as the modulus, below it, and its whole
 * padded block matches the one built from data. */
int KVL_CSP_VerifySignature(const BIN *signature, const BIN *data, const BIN *publicKey, int scheme, int flags);

#ifdef __cplusplus
}
#endif

#endif
