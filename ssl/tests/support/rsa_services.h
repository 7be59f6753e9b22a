// Certificate and key services for tests against real peers: RSA under the keys of DER
// certificates and PKCS#1 private keys made by openssl at test time.
#pragma once

#include <string>
#include <vector>

#include "KorvanSSL.h"

namespace ssltest {

using Bytes = std::vector<uint8_t>;

// The RSAPublicKey inside a certificate's subjectPublicKeyInfo; empty when it is not there.
Bytes public_key_of_certificate(const Bytes &certificate);

struct RsaIdentity {
    Bytes certificate;  // DER
    Bytes privateKey;   // DER RSAPrivateKey
};

// The process-wide identity the callbacks below sign and decrypt with.
void set_identity(RsaIdentity identity);

// verify: accepts any chain (the tests check the peer by its keys); own certificate from the
// identity (fails when it has none); signatures, encryption and decryption with real RSA.
SslCallbacks rsa_callbacks();

Bytes read_file(const std::string &path);

}  // namespace ssltest
