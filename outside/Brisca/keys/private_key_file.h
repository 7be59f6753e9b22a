// The private key file of a certificate folder ("signPri.key"): a PKCS#8
// EncryptedPrivateKeyInfo under PBES2, an unencrypted PrivateKeyInfo or a bare RSAPrivateKey.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace brisca {

enum class KeyFileResult {
    Ok,
    WrongPassword,  // the password does not open the key
    Unsupported,    // a protection scheme, cipher or key type this library does not have
    Malformed,
};

struct PrivateKeyOpen {
    KeyFileResult result = KeyFileResult::Malformed;
    std::vector<uint8_t> rsaPrivateKey;  // RSAPrivateKey DER when result is Ok

    PrivateKeyOpen() = default;
    PrivateKeyOpen(PrivateKeyOpen &&) = default;
    PrivateKeyOpen &operator=(PrivateKeyOpen &&) = default;
    ~PrivateKeyOpen();  // wipes the key bytes
};

// The RSAPrivateKey inside the file's bytes, decrypting with password when it is protected.
PrivateKeyOpen open_private_key(std::span<const uint8_t> file, std::string_view password);

}  // namespace brisca
