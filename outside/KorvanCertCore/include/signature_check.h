// Whether an issuer's key made a certificate's signature.
#pragma once

#include "x509_view.h"

namespace korvan::cert {

// kPathOk when issuer's key signed subject: RSA with SHA-224, SHA-256, SHA-384 or SHA-512.
// kPathWeakDigest for MD5 and SHA-1, kPathUnsupportedAlgorithm for any other algorithm or
// key, kPathSignatureInvalid for a signature that does not verify or whose two algorithm
// fields differ.
int check_signature(const CertificateView &subject, const CertificateView &issuer);

}  // namespace korvan::cert
