// The hex form of the keyed encryption: Dravik's SEED-CBC under a key derived from the
// passphrase setting and the key text setting, its ciphertext as upper-case hex.
#include "Dravik.h"
#include "KorvanIO.h"
#include "Spindra.h"
#include "hex_form_settings.h"

#include <cstdio>
#include <cstring>

namespace korvan::spindra {
namespace {

constexpr int kHashAlgorithm = KVL_HASH_SHA256;
constexpr int kCipherAlgorithm = KVL_CIPHER_SEED;
constexpr int kCipherMode = KVL_MODE_CBC;
constexpr size_t kDerivedBytes = 16;
constexpr int kReportLevel = 3;

// Failures go to KorvanIO_v20's log hook, whose default keeps nothing.
void Report(const char *format, int code = 0) {
    char message[96];
    std::snprintf(message, sizeof message, format, code);
    KVL_Log(message, kReportLevel, nullptr, __FILE__, __LINE__);
}

// A BIN filled by Dravik, released (and wiped) when it goes.
struct OwnedBin {
    BIN bin{0, nullptr};
    OwnedBin() = default;
    OwnedBin(const OwnedBin &) = delete;
    OwnedBin &operator=(const OwnedBin &) = delete;
    ~OwnedBin() {
        if (bin.data) Wipe(bin.data, size_t(bin.len));
        KVL_MemFree(bin.data);
    }
};

// The first 16 bytes of the passphrase's digest; Dravik's status on failure.
int DeriveKey(const HexFormSettings &settings, SecretBytes<kDerivedBytes> &key) {
    OwnedBin digest;
    const int status = KVL_Hash(kHashAlgorithm, settings.passphrase, int(settings.passphraseBytes), &digest.bin);
    if (status != 0) return status;
    if (digest.bin.len < int(kDerivedBytes)) return -1;
    std::memcpy(key.bytes, digest.bin.data, kDerivedBytes);
    return 0;
}

// What a direction reports when it fails.
struct FailureTexts {
    const char *noSetting, *hashFailure, *cipherFailure;
};
constexpr FailureTexts kEncryptionTexts = {"[BNKW_Encryption_Hex] no key setting",
                                           "[BNKW_Encryption_Hex] fail to hash[%d]",
                                           "[BNKW_Encryption_Hex] fail to encrypt[%d]"};
constexpr FailureTexts kDecryptionTexts = {"[BNKW_Decryption_Hex] no key setting",
                                           "[BNKW_Decryption_Hex] fail to hash[%d]",
                                           "[BNKW_Decryption_Hex] fail to decrypt[%d]"};

// Runs Dravik's cipher in one direction under the settings as they are now; the derived
// key lives only for the call.
int RunCipher(bool encrypt, const unsigned char *in, int length, OwnedBin &out) {
    const FailureTexts &texts = encrypt ? kEncryptionTexts : kDecryptionTexts;
    const auto settings = LoadHexFormSettings();
    if (!settings) {
        Report(texts.noSetting);
        return -1;
    }
    SecretBytes<kDerivedBytes> key;
    if (const int status = DeriveKey(*settings, key); status != 0) {
        Report(texts.hashFailure, status);
        return -1;
    }
    auto crypt = encrypt ? KVL_Encryption : KVL_Decryption;
    const int status = crypt(in, length, key.bytes, &out.bin, settings->keyText, kCipherAlgorithm, kCipherMode);
    if (status != 0 || (encrypt && out.bin.len <= 0)) {
        Report(texts.cipherFailure, status);
        return -1;
    }
    return 0;
}

}  // namespace
}  // namespace korvan::spindra

using namespace korvan::spindra;

extern "C" int BNKW_Encryption_Hex(char *out, const unsigned char *plain, int plainLength) {
    if (!plain || plainLength < 0) {
        Report("[BNKW_Encryption_Hex] input null");
        return -1;
    }
    OwnedBin cipher;
    if (RunCipher(true, plain, plainLength, cipher) != 0) return -1;
    char *text = nullptr;
    const int textLength = bin2strl(cipher.bin.data, cipher.bin.len, &text);
    if (textLength <= 0) {
        Report("[BNKW_Encryption_Hex] fail in hex encoding");
        KVL_MemFree(text);
        return -1;
    }
    if (out) std::memcpy(out, text, size_t(textLength));
    KVL_MemFree(text);
    return out ? 0 : textLength;
}

extern "C" int BNKW_Decryption_Hex(unsigned char *out, const char *hex, int hexLength) {
    if (!hex || hexLength < 0) {
        Report("[BNKW_Decryption_Hex] input null");
        return -1;
    }
    OwnedBin cipher;
    if (strl2bin(hex, hexLength, &cipher.bin) != 0 || !cipher.bin.data) {
        Report("[BNKW_Decryption_Hex] fail in hex decoding");
        return -1;
    }
    OwnedBin plain;
    if (RunCipher(false, cipher.bin.data, cipher.bin.len, plain) != 0) return -1;
    if (out && plain.bin.len > 0) std::memcpy(out, plain.bin.data, size_t(plain.bin.len));
    return out ? 0 : plain.bin.len;
}
