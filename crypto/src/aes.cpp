// AES (FIPS 197) with four 32-bit round tables per direction and the S-boxes for the
// last round; the processor's AES instructions instead where it has them (aes_ni.cpp).
#include "aes.h"

#include "KorvanCrypto.h"
#include "aes_tables.h"
#include "bytes.h"
#include "cpu_features.h"

#include <algorithm>

namespace korvan::crypto {
namespace {

using Table = std::array<uint32_t, 256>;
using Tables = std::array<Table, 4>;

// Packs four bytes into a word with a as the top byte, so Word(0x01, 0x02, 0x03, 0x04) is
// 0x01020304; the S-box rows and round keys share this big-endian layout.
constexpr uint32_t Word(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d;
}

// Round table k is table 0 rotated right by 8k bits.
constexpr Tables Rotations(const Table &t0) {
    Tables t{};
    for (int k = 0; k < 4; ++k)
        for (int x = 0; x < 256; ++x) t[k][x] = k ? (t0[x] >> (8 * k)) | (t0[x] << (32 - 8 * k)) : t0[x];
    return t;
}

constexpr Tables MakeEncryptTables() {
    Table t0{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kAesSbox[x];
        // Each entry is the S-box output times the MixColumns column (2, 1, 1, 3), so one lookup
        // does SubBytes and MixColumns together for one byte.
        t0[x] = Word(GfMultiply(s, 2), s, s, GfMultiply(s, 3));
    }
    return Rotations(t0);
}

constexpr Tables MakeDecryptTables() {
    Table t0{};
    for (int x = 0; x < 256; ++x) {
        uint8_t s = kAesInverseSbox[x];
        // Each entry is the inverse S-box output times the InvMixColumns coefficients (14, 9, 13,
        // 11).
        t0[x] = Word(GfMultiply(s, 14), GfMultiply(s, 9), GfMultiply(s, 13), GfMultiply(s, 11));
    }
    return Rotations(t0);
}

constexpr Tables kTe = MakeEncryptTables();
constexpr Tables kTd = MakeDecryptTables();

// Byte k counts from the most significant end, so B(0x01020304, 1) is 0x02.
inline uint8_t B(uint32_t w, int k) {
    return uint8_t(w >> (24 - 8 * k));
}

uint32_t SubWord(uint32_t w) {
    return Word(kAesSbox[B(w, 0)], kAesSbox[B(w, 1)], kAesSbox[B(w, 2)], kAesSbox[B(w, 3)]);
}

// schedule[0] holds the number of rounds, the round keys follow from schedule[4], and
// again in byte order from schedule[kAesByteOrderKeys].
int Setup(uint32_t *schedule, const uint8_t *key, size_t keyLen, int direction, int) {
    // Any length from 16 up is accepted and rounded down to 16, 24 or 32 bytes. A 20-byte key
    // gives nk 4, so only its first 16 bytes are used. A 40-byte key gives nk 8 and 14 rounds.
    if (keyLen < 16 || (direction != kForward && direction != kInverse)) return BN_ERR_INVALID_ARGUMENT;
    const int nk = keyLen >= 32 ? 8 : keyLen >= 24 ? 6 : 4;
    const int rounds = nk + 6;
    // This is at most 4 * 15 = 60 words, which is exactly the size of w.
    const int words = 4 * (rounds + 1);
    uint32_t w[60];
    for (int i = 0; i < nk; ++i) w[i] = LoadBe32(key + 4 * i);
    uint8_t rcon = 1;
    for (int i = nk; i < words; ++i) {
        uint32_t t = w[i - 1];
        if (i % nk == 0) {
            t = SubWord(Rotl(t, 8)) ^ (uint32_t(rcon) << 24);
            // Doubling in GF(2^8) gives rcon the values 1, 2, 4, and so on up to 0x80. After 0x80
            // the reduction in GfMultiply wraps it to 0x1b.
            rcon = GfMultiply(rcon, 2);
        } else if (nk > 6 && i % nk == 4) {
            t = SubWord(t);
        }
        w[i] = w[i - nk] ^ t;
    }
    schedule[0] = uint32_t(rounds);
    uint32_t *rk = schedule + 4;
    if (direction == kForward) {
        std::copy_n(w, words, rk);
    } else {
        // The equivalent inverse cipher: round keys reversed, InvMixColumns on the inner ones.
        for (int r = 0; r <= rounds; ++r)
            for (int c = 0; c < 4; ++c) {
                uint32_t k = w[4 * (rounds - r) + c];
                // kTd[k][S[b]] is b times the InvMixColumns coefficients, because the inverse
                // S-box built into kTd undoes S. The XOR of the four lookups is therefore
                // InvMixColumns of the key word. The first and last round keys stay as they are.
                if (r > 0 && r < rounds)
                    k = kTd[0][kAesSbox[B(k, 0)]] ^ kTd[1][kAesSbox[B(k, 1)]] ^ kTd[2][kAesSbox[B(k, 2)]] ^
                        kTd[3][kAesSbox[B(k, 3)]];
                rk[4 * r + c] = k;
            }
    }
    // The byte-order copy starts at word 64. The big-endian keys end by word 4 + 60 = 64 at most,
    // so they never overlap it, but the schedule needs 124 words for 14 rounds.
    auto *byteOrder = reinterpret_cast<uint8_t *>(schedule + kAesByteOrderKeys);
    for (int i = 0; i < words; ++i) StoreBe32(byteOrder + 4 * i, rk[i]);
    // Clears the stack copy of the expanded key once both key copies have been written.
    SecureZero(w, sizeof w);
    return 0;
}

void Encrypt(const uint32_t *schedule, const uint8_t *in, uint8_t *out) {
    const int rounds = int(schedule[0]);
    const uint32_t *rk = schedule + 4;
    uint32_t s0 = LoadBe32(in) ^ rk[0], s1 = LoadBe32(in + 4) ^ rk[1], s2 = LoadBe32(in + 8) ^ rk[2],
             s3 = LoadBe32(in + 12) ^ rk[3];
    // There are rounds - 1 full rounds. Output column c takes byte k from column (c + k) mod 4,
    // which is ShiftRows done by the choice of inputs.
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        uint32_t t0 = kTe[0][B(s0, 0)] ^ kTe[1][B(s1, 1)] ^ kTe[2][B(s2, 2)] ^ kTe[3][B(s3, 3)] ^ rk[0];
        uint32_t t1 = kTe[0][B(s1, 0)] ^ kTe[1][B(s2, 1)] ^ kTe[2][B(s3, 2)] ^ kTe[3][B(s0, 3)] ^ rk[1];
        uint32_t t2 = kTe[0][B(s2, 0)] ^ kTe[1][B(s3, 1)] ^ kTe[2][B(s0, 2)] ^ kTe[3][B(s1, 3)] ^ rk[2];
        uint32_t t3 = kTe[0][B(s3, 0)] ^ kTe[1][B(s0, 1)] ^ kTe[2][B(s1, 2)] ^ kTe[3][B(s2, 3)] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    // The last round has no MixColumns, so it uses the plain S-box and the final four round-key
    // words.
    rk += 4;
    const auto &S = kAesSbox;
    StoreBe32(out, Word(S[B(s0, 0)], S[B(s1, 1)], S[B(s2, 2)], S[B(s3, 3)]) ^ rk[0]);
    StoreBe32(out + 4, Word(S[B(s1, 0)], S[B(s2, 1)], S[B(s3, 2)], S[B(s0, 3)]) ^ rk[1]);
    StoreBe32(out + 8, Word(S[B(s2, 0)], S[B(s3, 1)], S[B(s0, 2)], S[B(s1, 3)]) ^ rk[2]);
    StoreBe32(out + 12, Word(S[B(s3, 0)], S[B(s0, 1)], S[B(s1, 2)], S[B(s2, 3)]) ^ rk[3]);
}

// This only works with a schedule built for kInverse: reversed keys with InvMixColumns on the
// inner ones.
void Decrypt(const uint32_t *schedule, const uint8_t *in, uint8_t *out) {
    const int rounds = int(schedule[0]);
    const uint32_t *rk = schedule + 4;
    uint32_t s0 = LoadBe32(in) ^ rk[0], s1 = LoadBe32(in + 4) ^ rk[1], s2 = LoadBe32(in + 8) ^ rk[2],
             s3 = LoadBe32(in + 12) ^ rk[3];
    for (int r = 1; r < rounds; ++r) {
        rk += 4;
        // Here byte k comes from column (c - k) mod 4, which is InvShiftRows.
        uint32_t t0 = kTd[0][B(s0, 0)] ^ kTd[1][B(s3, 1)] ^ kTd[2][B(s2, 2)] ^ kTd[3][B(s1, 3)] ^ rk[0];
        uint32_t t1 = kTd[0][B(s1, 0)] ^ kTd[1][B(s0, 1)] ^ kTd[2][B(s3, 2)] ^ kTd[3][B(s2, 3)] ^ rk[1];
        uint32_t t2 = kTd[0][B(s2, 0)] ^ kTd[1][B(s1, 1)] ^ kTd[2][B(s0, 2)] ^ kTd[3][B(s3, 3)] ^ rk[2];
        uint32_t t3 = kTd[0][B(s3, 0)] ^ kTd[1][B(s2, 1)] ^ kTd[2][B(s1, 2)] ^ kTd[3][B(s0, 3)] ^ rk[3];
        s0 = t0, s1 = t1, s2 = t2, s3 = t3;
    }
    rk += 4;
    const auto &S = kAesInverseSbox;
    StoreBe32(out, Word(S[B(s0, 0)], S[B(s3, 1)], S[B(s2, 2)], S[B(s1, 3)]) ^ rk[0]);
    StoreBe32(out + 4, Word(S[B(s1, 0)], S[B(s0, 1)], S[B(s3, 2)], S[B(s2, 3)]) ^ rk[1]);
    StoreBe32(out + 8, Word(S[B(s2, 0)], S[B(s1, 1)], S[B(s0, 2)], S[B(s3, 3)]) ^ rk[2]);
    StoreBe32(out + 12, Word(S[B(s3, 0)], S[B(s2, 1)], S[B(s1, 2)], S[B(s0, 3)]) ^ rk[3]);
}

void Crypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    // The feature is checked on each call. The instruction path reads the byte-order copy of the
    // same schedule, so either path gives the same output.
    if (UseFeature(CpuFeature::kAes)) return AesNiCrypt(schedule, direction, in, out);
    AesPortableCrypt(schedule, direction, in, out);
}

bool Blocks(const ModeRun &run, bool decrypt, uint8_t *out, const uint8_t *in, size_t count) {
    // The && short-circuits, so AesNiBlocks is never reached without the AES instructions.
    return UseFeature(CpuFeature::kAes) && AesNiBlocks(run, decrypt, out, in, count);
}

}  // namespace

void AesPortableCrypt(const uint32_t *schedule, int direction, const uint8_t *in, uint8_t *out) {
    // Any direction other than kInverse encrypts.
    if (direction == kInverse)
        Decrypt(schedule, in, out);
    else
        Encrypt(schedule, in, out);
}

// Ties Setup, Crypt and Blocks together into the cipher description used by the generic mode code;
// all of them work on 16-byte blocks.
const CipherMember kAes = {16, Setup, Crypt, nullptr, Blocks};

}  // namespace korvan::crypto

using korvan::crypto::kAes;
using korvan::crypto::OneShotBlockMode;

extern "C" {

BN_API int BN_AES_ECB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, int direction) {
    // ECB takes no IV, so nullptr and segment 0 are passed.
    return OneShotBlockMode(kAes, BN_MODE_ECB, out, outLen, in, inLen, key, keyLen, nullptr, 0, direction);
}
BN_API int BN_AES_CBC(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, unsigned char *iv, int direction) {
    return OneShotBlockMode(kAes, BN_MODE_CBC, out, outLen, in, inLen, key, keyLen, iv, 0, direction);
}
BN_API int BN_AES_CFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes,
                      int direction) {
    // Same as CBC, but the caller's segmentBytes is passed through to the mode code.
    return OneShotBlockMode(kAes, BN_MODE_CFB, out, outLen, in, inLen, key, keyLen, iv, segmentBytes, direction);
}
// The direction has no effect: OFB encrypts and decrypts alike.
BN_API int BN_AES_OFB(unsigned char *out, unsigned int *outLen, const unsigned char *in, unsigned int inLen,
                      const unsigned char *key, unsigned int keyLen, unsigned char *iv, unsigned int segmentBytes,
                      int direction) {
    return OneShotBlockMode(kAes, BN_MODE_OFB, out, outLen, in, inLen, key, keyLen, iv, segmentBytes, BN_ENCRYPT);
}

}  // extern "C"
