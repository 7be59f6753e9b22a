// The exported SEED-CBC functions: argument checks, the default key, the
// text forms and their fixed work areas.
#include "KorvanSession.h"
#include "seed_cbc.h"
#include "session_key.h"
#include "text_codecs.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

using korvan::seed::Key;
using korvan::seed::RoundKeys;

constexpr int kNullArgument = KORVANSESSION_NULL_ARGUMENT;
// The text functions' error results: 1 for the original exports, -1 for the
// underscore twins (the agent imports one of those by ordinal).
constexpr int kTextError = 1;
constexpr int kTwinTextError = -1;

constexpr int kMaxPlainBytes = 63;  // so the ciphertext fits 64 bytes
constexpr int kMaxCipherBytes = 64;
constexpr int kMaxHexText = 2 * kMaxCipherBytes;
constexpr int kMaxBase64Text = 88;
// The base64 decoder writes whole groups, pads included: 66 bytes for 88 characters.
constexpr int kBase64DecodeBytes = kMaxBase64Text / 4 * 3;

enum class TextForm { Base64, Hex };

// Wipes the work area whichever way the call leaves.
template <std::size_t N>
struct WorkArea {
    std::array<std::uint8_t, N> bytes{};
    ~WorkArea() { korvan::seed::Wipe(bytes.data(), bytes.size()); }
};

std::optional<Key> ResolveKey(const unsigned char *key) {
    if (key == nullptr) return korvan::session::LoadDefaultKey();
    Key given;
    std::copy(key, key + given.size(), given.begin());
    return given;
}

int EncryptToText(TextForm form, char *out, const unsigned char *in, int length, unsigned char *iv,
                  const unsigned char *key) {
    if (out == nullptr || in == nullptr || iv == nullptr) return kNullArgument;
    out[0] = '\0';
    if (length < 0 || length > kMaxPlainBytes) return kTextError;
    std::optional<Key> chosen = ResolveKey(key);
    if (!chosen) return kTextError;
    const RoundKeys keys(*chosen);
    korvan::seed::Wipe(chosen->data(), chosen->size());

    WorkArea<kMaxCipherBytes> cipher;
    const int count = korvan::seed::EncryptCbc(keys, in, length, iv, cipher.bytes.data());
    return form == TextForm::Base64 ? korvan::codec::Base64Encode(out, cipher.bytes.data(), count)
                                    : korvan::codec::EncodeHex(out, cipher.bytes.data(), count);
}

// Decodes the text into the work area and decrypts its whole blocks; the result is
// the decoded byte count (padding kept, for the caller to check) or `error`.
int DecryptText(TextForm form, int error, unsigned char *out, const char *in, int length, unsigned char *iv,
                const unsigned char *key) {
    if (out == nullptr || in == nullptr || iv == nullptr) return kNullArgument;

    WorkArea<kBase64DecodeBytes> cipher;
    int count = 0;
    if (form == TextForm::Hex) {
        if (length > kMaxHexText) return error;
        count = korvan::codec::DecodeHex(cipher.bytes.data(), in, length);
    } else {
        if (korvan::codec::TrimBase64Text(in, length).size() > kMaxBase64Text) return error;
        count = korvan::codec::Base64Decode(cipher.bytes.data(), in, length);
    }
    // A failed base64 decoding is the one negative count.
    if (count < 0 || count > kMaxCipherBytes) return error;

    std::optional<Key> chosen = ResolveKey(key);
    if (!chosen) return error;
    const RoundKeys keys(*chosen);
    korvan::seed::Wipe(chosen->data(), chosen->size());
    korvan::seed::DecryptCbc(keys, cipher.bytes.data(), count, iv, out);
    return count;
}

}  // namespace

extern "C" int SEED_CBC_Encrypt(unsigned char *out, const unsigned char *in, int length, unsigned char *iv,
                                const unsigned char *key) {
    if (out == nullptr || in == nullptr || iv == nullptr || key == nullptr) return kNullArgument;
    if (length < 0) return length;
    const RoundKeys keys(std::span<const std::uint8_t, 16>(key, 16));
    return korvan::seed::EncryptCbc(keys, in, length, iv, out);
}

extern "C" int SEED_CBC_Decrypt(unsigned char *out, const unsigned char *in, int length, unsigned char *iv,
                                const unsigned char *key) {
    if (out == nullptr || in == nullptr || iv == nullptr || key == nullptr) return kNullArgument;
    // Whole blocks only; trailing bytes are ignored and the length comes back as given.
    const RoundKeys keys(std::span<const std::uint8_t, 16>(key, 16));
    korvan::seed::DecryptCbc(keys, in, length, iv, out);
    return length;
}

extern "C" int SEED_CBC_Base64_EncryptEX(char *out, const unsigned char *in, int length, unsigned char *iv,
                                         const unsigned char *key) {
    return EncryptToText(TextForm::Base64, out, in, length, iv, key);
}

extern "C" int SEED_CBC_HEX_EncryptEX(char *out, const unsigned char *in, int length, unsigned char *iv,
                                      const unsigned char *key) {
    return EncryptToText(TextForm::Hex, out, in, length, iv, key);
}

extern "C" int SEED_CBC_Base64_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                                         const unsigned char *key) {
    return DecryptText(TextForm::Base64, kTextError, out, in, length, iv, key);
}

extern "C" int _SEED_CBC_Base64_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                                          const unsigned char *key) {
    return DecryptText(TextForm::Base64, kTwinTextError, out, in, length, iv, key);
}

extern "C" int SEED_CBC_HEX_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                                      const unsigned char *key) {
    return DecryptText(TextForm::Hex, kTextError, out, in, length, iv, key);
}

extern "C" int _SEED_CBC_HEX_DecryptEX(unsigned char *out, const char *in, int length, unsigned char *iv,
                                       const unsigned char *key) {
    return DecryptText(TextForm::Hex, kTwinTextError, out, in, length, iv, key);
}
