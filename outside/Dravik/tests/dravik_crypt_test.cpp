// Dravik's digests, keyed encryption and length-taking hex texts. The SEED answers were
// computed with python-cryptography (OpenSSL's SEED).
#include <cstring>
#include <string>

#include "Dravik.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

std::string Hex(const BIN &b) {
    char *text = nullptr;
    EXPECT_EQ(bin2strl(b.data, b.len, &text), 2 * b.len);
    std::string s = text ? text : "";
    KVL_MemFree(text);
    return s;
}

const unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
const char kIvText[] = "$Qmtv@Pardolesk$";
const char kPlain[] = "Dravik keyed text";

TEST(DravikHash, Sha256IsAlgorithm3) {
    BIN digest{0, nullptr};
    ASSERT_EQ(KVL_Hash(KVL_HASH_SHA256, reinterpret_cast<const unsigned char *>("abc"), 3, &digest), 0);
    EXPECT_EQ(Hex(digest), "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
    KVL_MemFree(digest.data);
    BIN other{0, nullptr};
    EXPECT_EQ(KVL_Hash(1, reinterpret_cast<const unsigned char *>("abc"), 3, &other), KVL_CRYPT_ERR_ALGORITHM);
    EXPECT_EQ(other.data, nullptr);
    EXPECT_EQ(KVL_Hash(KVL_HASH_SHA256, nullptr, 3, &other), KVL_CRYPT_ERR_ARGUMENT);
}

TEST(DravikCrypt, SeedCbcAndEcbWithPkcs5Padding) {
    const auto *plain = reinterpret_cast<const unsigned char *>(kPlain);
    const int length = int(std::strlen(kPlain));
    struct Case {
        int mode;
        const char *cipher;
    };
    for (const Case &c : {Case{KVL_MODE_CBC, "28E765C898E4A3006D9B7468DB8F08B11050091446E17D61A65C858C9BE1D78B"},
                          Case{KVL_MODE_ECB, "426D1B96D43481F3EB4797CF3417638906BC979CFDEE8132ADF08480F6366C2D"}}) {
        BIN cipher{0, nullptr}, back{0, nullptr};
        ASSERT_EQ(KVL_Encryption(plain, length, kKey, &cipher, kIvText, KVL_CIPHER_SEED, c.mode), 0);
        EXPECT_EQ(Hex(cipher), c.cipher);
        ASSERT_EQ(KVL_Decryption(cipher.data, cipher.len, kKey, &back, kIvText, KVL_CIPHER_SEED, c.mode), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char *>(back.data), size_t(back.len)), kPlain);
        KVL_MemFree(cipher.data);
        KVL_MemFree(back.data);
    }
}

TEST(DravikCrypt, RefusesBadArgumentsAndDamagedText) {
    const auto *plain = reinterpret_cast<const unsigned char *>(kPlain);
    BIN out{0, nullptr};
    EXPECT_EQ(KVL_Encryption(plain, 4, kKey, &out, kIvText, 6, KVL_MODE_CBC), KVL_CRYPT_ERR_ALGORITHM);
    EXPECT_EQ(KVL_Encryption(plain, 4, kKey, &out, kIvText, KVL_CIPHER_SEED, 3), KVL_CRYPT_ERR_ALGORITHM);
    EXPECT_EQ(KVL_Encryption(plain, 4, kKey, &out, "short iv", KVL_CIPHER_SEED, KVL_MODE_CBC), KVL_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(KVL_Encryption(plain, 4, nullptr, &out, kIvText, KVL_CIPHER_SEED, KVL_MODE_CBC), KVL_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(KVL_Decryption(plain, 15, kKey, &out, kIvText, KVL_CIPHER_SEED, KVL_MODE_CBC), KVL_CRYPT_ERR_CIPHER);
    const unsigned char other[16] = {1};
    BIN cipher{0, nullptr};
    ASSERT_EQ(KVL_Encryption(plain, 5, kKey, &cipher, kIvText, KVL_CIPHER_SEED, KVL_MODE_CBC), 0);
    EXPECT_EQ(KVL_Decryption(cipher.data, cipher.len, other, &out, kIvText, KVL_CIPHER_SEED, KVL_MODE_CBC),
              KVL_CRYPT_ERR_CIPHER);
    EXPECT_EQ(out.data, nullptr);
    KVL_MemFree(cipher.data);
}

TEST(DravikHex, LengthTakingTextsBothWays) {
    BIN bytes{0, nullptr};
    ASSERT_EQ(strl2bin("00ffA07b", 8, &bytes), 0);
    ASSERT_EQ(bytes.len, 4);
    EXPECT_EQ(Hex(bytes), "00FFA07B");
    KVL_MemFree(bytes.data);
    BIN none{0, nullptr};
    EXPECT_EQ(strl2bin("0ff", 3, &none), KVL_HEX_ERR_TEXT);
    EXPECT_EQ(strl2bin("0g", 2, &none), KVL_HEX_ERR_TEXT);
    EXPECT_EQ(strl2bin(nullptr, 2, &none), KVL_CRYPT_ERR_ARGUMENT);
    EXPECT_EQ(none.data, nullptr);
    char *text = nullptr;
    EXPECT_EQ(bin2strl(nullptr, 2, &text), -1);
}

}  // namespace
