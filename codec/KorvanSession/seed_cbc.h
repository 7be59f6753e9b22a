// CBC chaining over SEED. The iv array always ends holding the last
// ciphertext block processed.
#pragma once

#include "seed.h"

namespace korvan::seed {

// Encrypts length bytes plus PKCS#7 padding (1 to 16 bytes, always added) and
// returns length + pad; out needs 16 x (length / 16 + 1) bytes.
// Requires length >= 0.
int EncryptCbc(const RoundKeys &keys, const std::uint8_t *in, int length, std::uint8_t *iv, std::uint8_t *out);

// Decrypts length bytes, a positive multiple of 16, keeping the padding.
// out may be the same buffer as in.
void DecryptCbc(const RoundKeys &keys, const std::uint8_t *in, int length, std::uint8_t *iv, std::uint8_t *out);

}  // namespace korvan::seed
