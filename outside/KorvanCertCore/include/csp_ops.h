// The public-key operations behind KorvanCSP_v20, on BIN buffers of KorvanIO_v20.
#pragma once

#include "KorvanIO.h"

namespace korvan::cert {

// Scheme numbers of the callers.
inline constexpr int kSchemeRawPkcs1Signature = 9;  // PKCS#1 v1.5 block type 1 over the data as it stands
inline constexpr int kSchemePkcs1Encryption = 1;    // PKCS#1 v1.5 block type 2

// Results besides 0 and the crypto library's own negative codes.
inline constexpr int kCspBadArgument = -1001;
inline constexpr int kCspBadScheme = -1002;
inline constexpr int kCspBadKey = -1003;
inline constexpr int kCspNoMemory = -1004;

int compute_signature(BIN *signatureOut, const BIN *data, const BIN *privateKey, int scheme);
int public_encrypt(BIN *out, const BIN *data, const BIN *publicKey, int scheme);
// 0 only for a signature of exactly the modulus length, below the modulus, whose
// whole padded block matches the one rebuilt from data.
int verify_signature(const BIN *signature, const BIN *data, const BIN *publicKey, int scheme);

}  // namespace korvan::cert
