// The base64 form of the keyed encryption: round trips for every cipher and digest type,
// a known answer, the refusals, and one result for every ciphertext that does not
// authenticate.
#include "KorvanCrypto.h"
#include "KorvanIO.h"
#include "Spindra.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Counting(size_t n, unsigned char first) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i);
    return b;
}

// Keys and IV long enough for every type (32 bytes each).
struct Keys {
    Bytes digestKey = Counting(32, 0x01), cipherKey = Counting(32, 0x20), iv = Counting(32, 0x40);
    KwCryptContext Context(unsigned char cipherType, unsigned char digestType) const {
        return {cipherType, digestType, digestKey.data(), cipherKey.data(), iv.data()};
    }
};

struct Result {
    int status;
    std::string text;
};

Result Encrypt(const KwCryptContext &ctx, const std::string &plain) {
    char *text = nullptr;
    int length = -7;
    const int status = BNKW_Encrypt_Base64(&ctx, &text, &length, reinterpret_cast<const unsigned char *>(plain.data()),
                                           int(plain.size()));
    Result r{status, {}};
    if (status == 0) {
        EXPECT_EQ(text[length], '\0');
        r.text.assign(text, size_t(length));
        KVL_free(text);
    } else {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, -7);
    }
    return r;
}

Result Decrypt(const KwCryptContext &ctx, const std::string &text,
               decltype(&BNKW_Decrypt_Base64) call = BNKW_Decrypt_Base64) {
    unsigned char *plain = nullptr;
    int length = -7;
    const int status = call(&ctx, &plain, &length, text.data(), int(text.size()));
    Result r{status, {}};
    if (status == 0) {
        EXPECT_EQ(plain[length], 0);
        r.text.assign(reinterpret_cast<char *>(plain), size_t(length));
        KVL_free(plain);
    } else {
        EXPECT_EQ(plain, nullptr);
        EXPECT_EQ(length, -7);
    }
    return r;
}

constexpr unsigned char kCipherTypes[] = {21, 31, 32, 33, 34, 35};
constexpr unsigned char kDigestTypes[] = {1, 11, 21};

TEST(KeyedBase64, EveryCipherAndDigestTypeRoundTrips) {
    const Keys keys;
    for (unsigned char cipherType : kCipherTypes)
        for (unsigned char digestType : kDigestTypes)
            for (size_t length : {1, 15, 16, 17, 100}) {
                const std::string plain(length, char('a' + length % 26));
                const KwCryptContext ctx = keys.Context(cipherType, digestType);
                const Result sealed = Encrypt(ctx, plain);
                ASSERT_EQ(sealed.status, 0) << int(cipherType) << "/" << int(digestType);
                EXPECT_EQ(sealed.text.find('\n'), std::string::npos);
                const Result opened = Decrypt(ctx, sealed.text);
                ASSERT_EQ(opened.status, 0) << int(cipherType) << "/" << int(digestType) << " " << sealed.text;
                EXPECT_EQ(opened.text, plain);
            }
}

// SEED and MD5: the ciphertext from python-cryptography's SEED-CBC, the digest from
// hashlib's md5(key + 0x36 * 48 + text), then md5(key + 0x5C * 48 + inner).
TEST(KeyedBase64, KnownAnswer) {
    const Keys keys;
    const KwCryptContext ctx = keys.Context(31, 1);
    const std::string want = "hkLblIFajI4QWgt9/mvvxGFTfE3KbECMfwwoQx+RhhA=;JeDg9K7tJrnwjaKiteDARA==";
    EXPECT_EQ(Encrypt(ctx, "Spindra keyed text").text, want);
    EXPECT_EQ(Decrypt(ctx, want).text, "Spindra keyed text");
}

TEST(KeyedBase64, RefusesBadInputUnknownTypesAndNoSeparator) {
    const Keys keys;
    const KwCryptContext good = keys.Context(31, 11);
    EXPECT_EQ(Encrypt(good, "").status, BNKW_ERR_INPUT);
    EXPECT_EQ(Encrypt(keys.Context(22, 11), "text").status, BNKW_ERR_CIPHER);
    EXPECT_EQ(Encrypt(keys.Context(31, 2), "text").status, BNKW_ERR_INPUT);
    const std::string sealed = Encrypt(good, "text").text;
    EXPECT_EQ(Decrypt(keys.Context(22, 11), sealed).status, BNKW_ERR_CIPHER);
    EXPECT_EQ(Decrypt(keys.Context(31, 2), sealed).status, BNKW_ERR_DECODE);
    EXPECT_EQ(Decrypt(good, sealed.substr(0, sealed.find(';'))).status, BNKW_ERR_INPUT);
    EXPECT_EQ(Decrypt(good, "!!!!" + sealed.substr(sealed.find(';'))).status, BNKW_ERR_DECODE);
    EXPECT_EQ(Decrypt(good, "").status, BNKW_ERR_INPUT);

    char *text = nullptr;
    int length = 0;
    const unsigned char plain[] = "x";
    KwCryptContext noKey = good;
    noKey.cipherKey = nullptr;
    EXPECT_EQ(BNKW_Encrypt_Base64(&noKey, &text, &length, plain, 1), BNKW_ERR_INPUT);
    EXPECT_EQ(BNKW_Encrypt_Base64(nullptr, &text, &length, plain, 1), BNKW_ERR_INPUT);
    EXPECT_EQ(BNKW_Encrypt_Base64(&good, nullptr, &length, plain, 1), BNKW_ERR_INPUT);
    unsigned char *out = nullptr;
    EXPECT_EQ(BNKW_Decrypt_Base64_REP(&good, &out, &length, sealed.data(), int(sealed.size())), -1);
    EXPECT_EQ(out, nullptr);
}

// The digest part is checked against the longest digest's base64 form before it is
// decoded, whatever its length.
TEST(KeyedBase64, LongDigestPartIsRefusedBeforeDecoding) {
    const Keys keys;
    const KwCryptContext ctx = keys.Context(31, 11);
    const std::string sealed = Encrypt(ctx, "text").text;
    const std::string cipherPart = sealed.substr(0, sealed.find(';'));
    EXPECT_EQ(Decrypt(ctx, cipherPart + ";" + std::string(4000, 'A')).status, BNKW_ERR_INPUT);
    EXPECT_EQ(Decrypt(ctx, cipherPart + ";" + std::string(32, 'A')).status, BNKW_ERR_INPUT);
    // The longest digest's form with trailing blanks is still accepted.
    EXPECT_EQ(Decrypt(ctx, sealed + "  \r\n").status, 0);
}

// A changed last block breaks the padding, a changed first block the digest: both are
// the one result for a ciphertext that does not authenticate, for every cipher type.
TEST(KeyedBase64, PaddingAndDigestFailuresGiveOneResult) {
    const Keys keys;
    for (unsigned char cipherType : kCipherTypes) {
        const KwCryptContext ctx = keys.Context(cipherType, 11);
        const std::string sealed = Encrypt(ctx, std::string(40, 'p')).text;
        const size_t separator = sealed.find(';');
        for (size_t at : {size_t(0), separator - 6}) {
            std::string changed = sealed;
            changed[at] = changed[at] == 'A' ? 'B' : 'A';
            EXPECT_EQ(Decrypt(ctx, changed).status, BNKW_ERR_NOT_AUTHENTIC) << int(cipherType) << " at " << at;
        }
        std::string wrongDigest = sealed;
        wrongDigest[separator + 1] = wrongDigest[separator + 1] == 'A' ? 'B' : 'A';
        EXPECT_EQ(Decrypt(ctx, wrongDigest).status, BNKW_ERR_NOT_AUTHENTIC) << int(cipherType);
        // Ciphertext that is not a whole number of blocks.
        EXPECT_EQ(Decrypt(ctx, "QUJD" + sealed.substr(separator)).status, BNKW_ERR_NOT_AUTHENTIC);
    }
}

// Adjacent key bytes differ beyond their lowest bit, which DES takes as parity.
TEST(KeyedBase64, RevXorDecryptsWithThePairSwappedKey) {
    Keys keys;
    for (size_t i = 0; i < keys.cipherKey.size(); ++i) keys.cipherKey[i] = static_cast<unsigned char>(0x1f * i + 3);
    for (unsigned char cipherType : kCipherTypes) {
        Keys swapped = keys;
        for (size_t i = 0; i + 1 < swapped.cipherKey.size(); i += 2)
            std::swap(swapped.cipherKey[i], swapped.cipherKey[i + 1]);
        const std::string sealed = Encrypt(swapped.Context(cipherType, 21), "swapped pairs").text;
        const Result opened = Decrypt(keys.Context(cipherType, 21), sealed, BNKW_Decrypt_Base64_Rev_XOR);
        EXPECT_EQ(opened.status, 0) << int(cipherType);
        EXPECT_EQ(opened.text, "swapped pairs");
        EXPECT_EQ(Decrypt(keys.Context(cipherType, 21), sealed).status, BNKW_ERR_NOT_AUTHENTIC);
    }
}

}  // namespace
