// Random bytes, hexadecimal texts, releases and the key-handle calls of Dravik.
#include <cstring>

#include "Dravik.h"
#include "KorvanCrypto.h"

extern "C" int KVL_Random(BIN *out, int count) {
    if (!out || count < 0) return KVL_RANDOM_ERR_ARGUMENT;
    auto *block = static_cast<unsigned char *>(KVL_malloc(count));
    if (!block) return KVL_RANDOM_ERR_MEMORY;
    // The caller may take these bytes as key material: a short or failed draw is an error.
    if (BN_GetRandom(block, count) != 0) {
        KVL_free(block);
        return KVL_RANDOM_ERR_GENERATOR;
    }
    KVL_free(out->data);
    out->data = block;
    out->len = count;
    return 0;
}

extern "C" int bin2str(const unsigned char *bytes, int length, char **textOut) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (!textOut || length < 0 || (!bytes && length > 0) || length > 0x3FFFFFFF) return -1;
    auto *text = static_cast<char *>(KVL_malloc(length * 2 + 1));
    if (!text) return -1;
    for (int i = 0; i < length; ++i) {
        text[2 * i] = kHex[bytes[i] >> 4];
        text[2 * i + 1] = kHex[bytes[i] & 0xF];
    }
    text[length * 2] = '\0';
    *textOut = text;
    return 0;
}

extern "C" int bin2strl(const unsigned char *bytes, int length, char **textOut) {
    return bin2str(bytes, length, textOut) == 0 ? 2 * length : -1;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

extern "C" int strl2bin(const char *text, int length, BIN *out) {
    if (!out || length < 0 || (!text && length > 0)) return KVL_CRYPT_ERR_ARGUMENT;
    if (length % 2 != 0) return KVL_HEX_ERR_TEXT;
    auto *block = static_cast<unsigned char *>(KVL_malloc(length / 2));
    if (!block) return KVL_CRYPT_ERR_MEMORY;
    for (int i = 0; i < length / 2; ++i) {
        const int high = HexDigit(text[2 * i]), low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            KVL_free(block);
            return KVL_HEX_ERR_TEXT;
        }
        block[i] = static_cast<unsigned char>(high << 4 | low);
    }
    KVL_free(out->data);
    out->data = block;
    out->len = length / 2;
    return 0;
}

extern "C" void KVL_MemFree(void *block) {
    KVL_free(block);
}

// This library hands out no provider or key handles (keys travel as bytes), so there is
// nothing to release; the calls succeed for any handle.
extern "C" int CSP_DestroyKey(void *) {
    return 0;
}
extern "C" int CSP_ReleaseCSP(void *) {
    return 0;
}
