// Runs a message through the streaming cipher calls, split at random points.
#pragma once

#include "KorvanCrypto.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace korvan::test {

// Init, updates of 0 to maxPiece - 1 bytes, final; padLen receives the decryption final's
// padding count (it must be 0 when padLen is null).
inline Bytes Streamed(bool encrypt, const Bytes &key, int id, const CipherParams &p, const Bytes &in, std::mt19937 &rng,
                      size_t maxPiece, unsigned *padLen = nullptr) {
    CipherContext ctx;
    auto init = encrypt ? BN_Cipher_Encrypt_Init : BN_Cipher_Decrypt_Init;
    auto update = encrypt ? BN_Cipher_Encrypt_Update : BN_Cipher_Decrypt_Update;
    EXPECT_EQ(init(&ctx, key.data(), unsigned(key.size()), id, &p), 0);
    Bytes out(in.size() + 64);
    size_t written = 0;
    for (size_t at = 0; at < in.size();) {
        size_t piece = std::min<size_t>(in.size() - at, rng() % maxPiece);
        unsigned n = 0;
        EXPECT_EQ(update(&ctx, out.data() + written, &n, in.data() + at, unsigned(piece)), 0);
        written += n;
        at += piece;
    }
    if (encrypt) {
        unsigned n = 0;
        EXPECT_EQ(BN_Cipher_Encrypt_Final(&ctx, out.data() + written, &n), 0);
        written += n;
    } else {
        unsigned pad = 99;
        EXPECT_EQ(BN_Cipher_Decrypt_Final(&ctx, &pad), 0);
        if (padLen)
            *padLen = pad;
        else
            EXPECT_EQ(pad, 0u);
    }
    out.resize(written);
    return out;
}

}  // namespace korvan::test
