// libFuzzer target: KorvanSession's text decryption, which the agent runs on the critical-count
// header of every web-service request. Input: a form byte (even: hex, odd: base64), then the
// text. The plaintext goes into the 64 bytes the contract promises to be enough, and the count
// is the decoded byte count (hex: half the text) or -1; the export without the underscore
// answers the same, with 1 for -1. The text's first 63 bytes, encrypted to text and decrypted
// again, come back as they were.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "KorvanSession.h"

namespace {

const unsigned char kKey[16] = {0x64, 0x6F, 0x72, 0x76, 0x54, 0x61, 0x6C, 0x65,
                                0x20, 0x68, 0x69, 0x6E, 0x6B, 0x6F, 0x20, 0x3F};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    const bool hex = (data[0] & 1) == 0;
    const std::string text(data + 1, data + size);  // never a null pointer, even when empty
    const int length = static_cast<int>(text.size());
    auto decrypt = hex ? _SEED_CBC_HEX_DecryptEX : _SEED_CBC_Base64_DecryptEX;
    auto decryptOriginal = hex ? SEED_CBC_HEX_DecryptEX : SEED_CBC_Base64_DecryptEX;
    auto encrypt = hex ? SEED_CBC_HEX_EncryptEX : SEED_CBC_Base64_EncryptEX;

    std::vector<unsigned char> out(64), outOriginal(64);
    unsigned char iv[16] = {}, ivOriginal[16] = {};
    const int n = decrypt(out.data(), text.data(), length, iv, kKey);
    if (n != -1 && (n < 0 || n > 64 || (hex && n != length / 2))) __builtin_trap();
    const int original = decryptOriginal(outOriginal.data(), text.data(), length, ivOriginal, kKey);
    if (original != (n == -1 ? 1 : n) || (n > 0 && !std::equal(out.begin(), out.begin() + n, outOriginal.begin())))
        __builtin_trap();

    const int plainLength = std::min(length, 63);
    std::vector<char> cipherText(hex ? 129 : 89);
    unsigned char ivOut[16] = {}, ivIn[16] = {};
    const auto *plain = reinterpret_cast<const unsigned char *>(text.data());
    const int written = encrypt(cipherText.data(), plain, plainLength, ivOut, kKey);
    if (written <= 1 || written >= static_cast<int>(cipherText.size())) __builtin_trap();
    const int back = decrypt(out.data(), cipherText.data(), written, ivIn, kKey);
    if (back != 16 * (plainLength / 16 + 1) || !std::equal(plain, plain + plainLength, out.begin())) __builtin_trap();
    return 0;
}
