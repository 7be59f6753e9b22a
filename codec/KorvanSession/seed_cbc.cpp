#include "seed_cbc.h"

#include <cstring>

namespace korvan::seed {

int EncryptCbc(const RoundKeys &keys, const std::uint8_t *in, int length, std::uint8_t *iv, std::uint8_t *out) {
    Block chain;
    std::memcpy(chain.data(), iv, kBlockSize);
    int done = 0;
    for (;;) {
        const int left = length - done;
        const int take = left < static_cast<int>(kBlockSize) ? left : static_cast<int>(kBlockSize);
        for (int i = 0; i < take; ++i) chain[i] ^= in[done + i];
        if (take < static_cast<int>(kBlockSize)) {
            const auto pad = static_cast<std::uint8_t>(kBlockSize - take);
            for (std::size_t i = take; i < kBlockSize; ++i) chain[i] ^= pad;
        }
        keys.Encrypt(chain.data(), chain.data());
        std::memcpy(out + done, chain.data(), kBlockSize);
        done += static_cast<int>(kBlockSize);
        if (take < static_cast<int>(kBlockSize)) break;
    }
    std::memcpy(iv, chain.data(), kBlockSize);
    return done;
}

void DecryptCbc(const RoundKeys &keys, const std::uint8_t *in, int length, std::uint8_t *iv, std::uint8_t *out) {
    Block chain, cipher, plain;
    std::memcpy(chain.data(), iv, kBlockSize);
    for (int done = 0; done + static_cast<int>(kBlockSize) <= length; done += static_cast<int>(kBlockSize)) {
        std::memcpy(cipher.data(), in + done, kBlockSize);
        keys.Decrypt(cipher.data(), plain.data());
        for (std::size_t i = 0; i < kBlockSize; ++i) out[done + i] = plain[i] ^ chain[i];
        chain = cipher;
    }
    std::memcpy(iv, chain.data(), kBlockSize);
    Wipe(plain.data(), plain.size());
}

}  // namespace korvan::seed
