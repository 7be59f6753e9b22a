// Stand-in for outside cipher module B: a 32-byte block cipher on eight 32-bit words with
// a 32-byte key; key set-up fills the encryption and decryption schedules (448 bytes each).
#include <cstdint>

#if defined(_WIN32)
#define CIPHER_EXPORT extern "C" __declspec(dllexport)
#else
#define CIPHER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr int kRounds = 14;  // 14 x 8 words = 448 bytes

uint32_t Rotl32(uint32_t x, int n) {
    return x << n | x >> (32 - n);
}
uint32_t Rotr32(uint32_t x, int n) {
    return x >> n | x << (32 - n);
}

}  // namespace

CIPHER_EXPORT int ExtB_KeySchedule(const uint32_t *key, uint32_t *enc, uint32_t *dec) {
    uint32_t state = 0xb7e15163;
    for (int j = 0; j < 8 * kRounds; ++j) {
        state = Rotl32(state + key[j % 8], 11) ^ uint32_t(j) * 0x9e3779b9u;
        enc[j] = state;
    }
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < 8; ++i) dec[8 * r + i] = enc[8 * (kRounds - 1 - r) + i];
    return 0;
}

CIPHER_EXPORT int ExtB_EncryptBlock(uint32_t *x, const uint32_t *enc) {
    for (int r = 0; r < kRounds; ++r)
        for (int i = 0; i < 8; ++i) x[i] = Rotl32(x[i] + enc[8 * r + i], 9) ^ x[(i + 7) & 7];
    return 0;
}

CIPHER_EXPORT int ExtB_DecryptBlock(uint32_t *x, const uint32_t *dec) {
    for (int r = 0; r < kRounds; ++r)
        for (int i = 7; i >= 0; --i) x[i] = Rotr32(x[i] ^ x[(i + 7) & 7], 9) - dec[8 * r + i];
    return 0;
}
