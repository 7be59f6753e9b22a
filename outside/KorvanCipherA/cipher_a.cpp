// Stand-in for outside cipher module A: a 16-byte block cipher on eight 16-bit words with
// a 16-byte key. Each round adds a subkey to a word, rotates it and mixes in its
// neighbour, so the result depends on how the caller forms the words from bytes.
#include <cstdint>

#if defined(_WIN32)
#define CIPHER_EXPORT extern "C" __declspec(dllexport)
#else
#define CIPHER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr int kRounds = 8;
constexpr int kFirstPartWords = 52;  // 104 bytes; the other 12 subkeys live in the second part

uint16_t Rotl16(uint16_t x, int n) {
    return uint16_t(x << n | x >> (16 - n));
}
uint16_t Rotr16(uint16_t x, int n) {
    return uint16_t(x >> n | x << (16 - n));
}

// Subkey j of a schedule split into its two parts (16-bit words in native order).
uint16_t &Subkey(uint8_t *part1, uint8_t *part2, int j) {
    return j < kFirstPartWords ? reinterpret_cast<uint16_t *>(part1)[j]
                               : reinterpret_cast<uint16_t *>(part2)[j - kFirstPartWords];
}

}  // namespace

CIPHER_EXPORT int ExtA_KeySchedule(const uint16_t *key, uint8_t *part1, uint8_t *part2) {
    uint16_t state = 0x6a09;
    for (int j = 0; j < 8 * kRounds; ++j) {
        state = uint16_t(Rotl16(uint16_t(state + key[j % 8]), 7) ^ (j * 0x9e37));
        Subkey(part1, part2, j) = state;
    }
    return 0;
}

// The decryption schedule holds the rounds in reverse order.
CIPHER_EXPORT int ExtA_DecryptionKey(uint8_t *encPart1, uint8_t *decPart1, uint8_t *encPart2, uint8_t *decPart2) {
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < 8; ++i)
            Subkey(decPart1, decPart2, 8 * r + i) = Subkey(encPart1, encPart2, 8 * (kRounds - 1 - r) + i);
    return 0;
}

CIPHER_EXPORT int ExtA_EncryptBlock(uint16_t *x, uint8_t *part1, uint8_t *part2) {
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < 8; ++i) x[i] = Rotl16(uint16_t(x[i] + Subkey(part1, part2, 8 * r + i)), 5) ^ x[(i + 7) & 7];
    return 0;
}

CIPHER_EXPORT int ExtA_DecryptBlock(uint16_t *x, uint8_t *part1, uint8_t *part2) {
    for (int r = 0; r < kRounds; ++r)
        for (int i = 7; i >= 0; --i)
            x[i] = uint16_t(Rotr16(x[i] ^ x[(i + 7) & 7], 5) - Subkey(part1, part2, 8 * r + i));
    return 0;
}
