// KorvanCSP_v20 with a key made by the crypto library itself, so that the DLL's three
// operations also run where no OpenSSL command line is at hand (under Wine): a signature
// that the library's PKCS#1 check accepts, an encryption that its private key opens.
#include <memory>

#include "KorvanBigInt.h"
#include "KorvanCSP.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

class CspRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(BN_RSA_GenerateKey(privateKey_.get(), publicKey_.get(), 128, 0), 0);
        privateDer_ = encode(BN_PKCS1_PrivateKey_Encode, privateKey_.get());
        publicDer_ = encode(BN_PKCS1_PublicKey_Encode, publicKey_.get());
        ASSERT_FALSE(privateDer_.empty());
        ASSERT_FALSE(publicDer_.empty());
    }
    template <typename Encode, typename Key>
    static Blob encode(Encode function, const Key *key) {
        int length = 0;
        if (function(nullptr, &length, key) != 0 || length <= 0) return {};
        Blob der(static_cast<size_t>(length));
        if (function(der.data(), &length, key) != 0) return {};
        der.resize(static_cast<size_t>(length));
        return der;
    }
    static BIN view(Blob &bytes) { return BIN{static_cast<int>(bytes.size()), bytes.data()}; }

    std::unique_ptr<RsaPrivateKey, int (*)(RsaPrivateKey *)> privateKey_{BN_RSA_PrivateKey_New(),
                                                                         BN_RSA_PrivateKey_Free};
    std::unique_ptr<RsaPublicKey, int (*)(RsaPublicKey *)> publicKey_{BN_RSA_PublicKey_New(), BN_RSA_PublicKey_Free};
    Blob privateDer_, publicDer_;
};

TEST_F(CspRoundTripTest, SignatureOfTheRawDigestVerifies) {
    Blob digest(36);
    ASSERT_EQ(BN_GetRandom(digest.data(), 36), 0);
    BIN data = view(digest), key = view(privateDer_), publicKey = view(publicDer_);
    OwnedBin signature;
    ASSERT_EQ(KVL_CSP_ComputeSignature(&signature.bin, &data, &key, 9, 0), 0);
    ASSERT_EQ(signature.bin.len, 128);
    EXPECT_EQ(BN_PKCS1_V15_Verify(signature.bin.data, signature.bin.len, -1, digest.data(), 36, publicKey_.get()), 0);
    EXPECT_EQ(KVL_CSP_VerifySignature(&signature.bin, &data, &publicKey, 9, 0), 0);
    signature.bin.data[64] ^= 1;
    EXPECT_NE(KVL_CSP_VerifySignature(&signature.bin, &data, &publicKey, 9, 0), 0);
}

TEST_F(CspRoundTripTest, EncryptionOpensWithThePrivateKey) {
    Blob secret(48);
    ASSERT_EQ(BN_GetRandom(secret.data(), 48), 0);
    BIN data = view(secret), publicKey = view(publicDer_);
    OwnedBin encrypted;
    ASSERT_EQ(KVL_CSP_PublicEncrypt(&encrypted.bin, &data, &publicKey, 1, 0), 0);
    ASSERT_EQ(encrypted.bin.len, 128);
    Blob opened(128);
    int openedLength = static_cast<int>(opened.size());
    ASSERT_EQ(
        BN_PKCS1_V15_Decrypt(opened.data(), &openedLength, encrypted.bin.data, encrypted.bin.len, privateKey_.get()),
        0);
    opened.resize(static_cast<size_t>(openedLength));
    EXPECT_EQ(opened, secret);
}

}  // namespace
