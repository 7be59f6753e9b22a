// Whether a private key belongs to a certificate.
#pragma once

#include <cstdint>
#include <span>

namespace brisca {

// True when the RSAPrivateKey's modulus and public exponent are those of the certificate's
// rsaEncryption subject public key.
bool key_matches_certificate(std::span<const uint8_t> rsaPrivateKey, std::span<const uint8_t> certificate);

}  // namespace brisca
