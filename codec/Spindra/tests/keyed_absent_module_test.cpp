// An external cipher whose module cannot be loaded: the base64 form answers the cipher
// failure in both directions and encodes nothing. Its own program, since a module once
// bound stays bound for the process.
#include "KorvanCrypto.h"
#include "Spindra.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#ifdef _WIN32
constexpr const char *kAbsentModule = "C:\\absent\\KorvanCipherB.dll";
#else
constexpr const char *kAbsentModule = "/absent/KorvanCipherB.so";
#endif

TEST(KeyedBase64AbsentModule, CipherFailureAndNoText) {
    ASSERT_EQ(BN_SetExtCipherPathB(kAbsentModule), 0);
    const unsigned char key[32] = {1}, iv[32] = {2};
    const KwCryptContext ctx = {35, 1, key, key, iv};
    char *text = nullptr;
    int length = -7;
    const unsigned char plain[] = "needs module B";
    EXPECT_EQ(BNKW_Encrypt_Base64(&ctx, &text, &length, plain, 14), BNKW_ERR_CIPHER);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(length, -7);
    // A whole 32-byte block and a 16-byte digest, as module B's texts have them.
    const std::string sealed = std::string(43, 'A') + "=;" + std::string(22, 'A') + "==";
    unsigned char *out = nullptr;
    EXPECT_EQ(BNKW_Decrypt_Base64(&ctx, &out, &length, sealed.data(), int(sealed.size())), BNKW_ERR_CIPHER);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
