#include "KorvanCrypto.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

namespace {

// Every code of the library's text table, band by band.
std::set<int> TableCodes() {
    std::set<int> codes = {-10,  -11,  -12,  -20,  -21,  -22,  -30,  -31,  -32,  -33,  -40,  -41,  -42,
                           -80,  -81,  -100, -101, -102, -103, -104, -110, -111, -112, -120, -121, -130,
                           -131, -200, -201, -310, -311, -320, -500, -501, -550, -551, -570, -571, -572,
                           -573, -574, -600, -603, -610, -612, -613, -620, -622, -623, -625, -630, -632,
                           -633, -635, -652, -653, -655, -662, -663, -665, -700};
    for (int c = -719; c <= -710; ++c) codes.insert(c);
    for (int c : {-750, -751, -752, -753, -755, -756, -757, -760, -761, -762, -763}) codes.insert(c);
    return codes;
}

}  // namespace

TEST(CryptoFrame, EveryTableCodeHasItsOwnTextAndOthersAreEmpty) {
    auto codes = TableCodes();
    ASSERT_EQ(codes.size(), 82u);
    std::set<std::string> texts;
    for (int code = -1000; code <= 10; ++code) {
        const char *text = BN_GetErrorReason(code);
        ASSERT_NE(text, nullptr) << code;
        if (codes.count(code)) {
            EXPECT_STRNE(text, "") << code;
            texts.insert(text);
        } else {
            EXPECT_STREQ(text, "") << code;
        }
    }
    EXPECT_EQ(texts.size(), codes.size()) << "texts must be distinct";
    EXPECT_STREQ(BN_GetErrorReason(BN_ERR_NO_SQUARE_ROOT), "");
}

TEST(CryptoFrame, CipherInfoFollowsTheIdTable) {
    CipherInfo info{};
    for (int id : {0, 5, 13, 23, 32, -1}) EXPECT_EQ(BN_Cipher_GetInfo(&info, id), BN_ERR_UNKNOWN_CIPHER) << id;
    EXPECT_EQ(BN_Cipher_GetInfo(nullptr, 1), BN_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(BN_Cipher_GetInfo(&info, BN_CIPHER_RC4), 0);
    EXPECT_EQ(info.isBlockCipher, 0);
    EXPECT_EQ(info.blockSize, 1);
    ASSERT_EQ(BN_Cipher_GetInfo(&info, BN_CIPHER_TDES), 0);
    EXPECT_EQ((std::array<int, 6>{info.isBlockCipher, info.blockSize, info.defaultKeyLen, info.minKeyLen,
                                  info.maxKeyLen, info.keyLenStep}),
              (std::array<int, 6>{1, 8, 24, 8, 24, 8}));
    ASSERT_EQ(BN_Cipher_GetInfo(&info, BN_CIPHER_EXT_B), 0);
    EXPECT_EQ(info.blockSize, 32);
}

TEST(CryptoFrame, HooksAlwaysDecline) {
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0;
    auto *n = reinterpret_cast<BigInt *>(&a);
    EXPECT_EQ(BN_HookModExp(n, n, n, n), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_HookModExp(n, nullptr, n, n), -1);
    unsigned char buffer[256];
    EXPECT_EQ(BN_HookEntropy(buffer, 256), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_HookEntropy(nullptr, 256), -1);
    EXPECT_EQ(BN_HookReserved(&a, &b, &c, &d, &e, &f, &g), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_HookReserved(&a, &b, &c, &d, &e, &f, nullptr), -1);
    EXPECT_STREQ(BN_GetLibraryInfo()->name, "KorvanCrypto_v20");
}
