// KorvanCSP_v20 against the OpenSSL command line: our signatures recover with
// pkeyutl -verifyrecover, our encryptions decrypt with pkeyutl -decrypt, and OpenSSL's
// signatures verify with us while every malformed block is refused.
#include <string>

#include "KorvanCSP.h"
#include "KorvanCrypto.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

class CspTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        ASSERT_TRUE(run(*dir_,
                        "openssl req -x509 -newkey rsa:1024 -nodes -keyout key.pem -out cert.pem "
                        "-subj '/CN=CSP Test' -days 30"));
        ASSERT_TRUE(run(*dir_, "openssl x509 -in cert.pem -outform DER -out cert.der"));
        ASSERT_TRUE(run(*dir_, "openssl rsa -in key.pem -outform DER -traditional -out key-pkcs1.der"));
        ASSERT_TRUE(run(*dir_, "openssl pkey -in key.pem -outform DER -out key-pkcs8.der"));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static std::string path(const std::string &name) { return *dir_ / name; }
    static Blob digest36() {
        Blob data(36);
        EXPECT_EQ(BN_GetRandom(data.data(), 36), 0);
        return data;
    }
    static ScratchDir *dir_;
};
ScratchDir *CspTest::dir_ = nullptr;

TEST_F(CspTest, SignatureRecoversWithOpenSslForBothKeyForms) {
    for (const char *keyFile : {"key-pkcs1.der", "key-pkcs8.der"}) {
        SCOPED_TRACE(keyFile);
        Blob key = read_bytes(path(keyFile)), data = digest36();
        BIN keyBin{static_cast<int>(key.size()), key.data()}, dataBin{36, data.data()};
        OwnedBin signature;
        ASSERT_EQ(KVL_CSP_ComputeSignature(&signature.bin, &dataBin, &keyBin, 9, 0), 0);
        ASSERT_EQ(signature.bin.len, 128);
        write_bytes(path("sig.bin"), signature.bytes());
        ASSERT_TRUE(run(*dir_, "openssl pkeyutl -verifyrecover -inkey key.pem -in sig.bin -out recovered.bin"));
        EXPECT_EQ(read_bytes(path("recovered.bin")), data);
        // And our own check accepts it with the certificate's key.
        DecodedCertificate cert(read_bytes(path("cert.der")));
        ASSERT_NE(cert.get(), nullptr);
        BIN publicKey = cert.public_key();
        EXPECT_EQ(KVL_CSP_VerifySignature(&signature.bin, &dataBin, &publicKey, 9, 0), 0);
    }
}

TEST_F(CspTest, EncryptionDecryptsWithOpenSsl) {
    DecodedCertificate cert(read_bytes(path("cert.der")));
    ASSERT_NE(cert.get(), nullptr);
    BIN publicKey = cert.public_key();
    Blob preMaster(48);
    ASSERT_EQ(BN_GetRandom(preMaster.data(), 48), 0);
    preMaster[0] = 3;
    preMaster[1] = 0;
    BIN data{48, preMaster.data()};
    OwnedBin encrypted;
    ASSERT_EQ(KVL_CSP_PublicEncrypt(&encrypted.bin, &data, &publicKey, 1, 0), 0);
    ASSERT_EQ(encrypted.bin.len, 128);
    write_bytes(path("enc.bin"), encrypted.bytes());
    ASSERT_TRUE(run(*dir_, "openssl pkeyutl -decrypt -inkey key.pem -in enc.bin -out dec.bin"));
    EXPECT_EQ(read_bytes(path("dec.bin")), preMaster);
}

// A raw RSA private operation by OpenSSL (a decryption without padding) on a block we lay out.
Blob raw_sign(const std::string &dir, const ScratchDir &scratch, const Blob &block) {
    write_bytes(dir + "/block.bin", block);
    EXPECT_TRUE(run(scratch,
                    "openssl pkeyutl -decrypt -inkey key.pem -pkeyopt rsa_padding_mode:none "
                    "-in block.bin -out raw.bin"));
    return read_bytes(dir + "/raw.bin");
}

Blob signature_block(const Blob &data, uint8_t blockType, std::size_t separatorAt) {
    Blob block(128, 0xFF);
    block[0] = 0;
    block[1] = blockType;
    std::copy(data.begin(), data.end(), block.end() - static_cast<std::ptrdiff_t>(data.size()));
    block[separatorAt] = 0;
    return block;
}

TEST_F(CspTest, OpenSslSignatureVerifiesAndMalformedOnesAreRefused) {
    DecodedCertificate cert(read_bytes(path("cert.der")));
    ASSERT_NE(cert.get(), nullptr);
    BIN publicKey = cert.public_key();
    Blob data = digest36();
    write_bytes(path("data.bin"), data);
    ASSERT_TRUE(run(*dir_, "openssl pkeyutl -sign -inkey key.pem -in data.bin -out good.bin"));
    Blob good = read_bytes(path("good.bin"));
    BIN dataBin{36, data.data()};
    BIN goodBin{static_cast<int>(good.size()), good.data()};
    EXPECT_EQ(KVL_CSP_VerifySignature(&goodBin, &dataBin, &publicKey, 9, 0), 0);

    const std::size_t separator = 128 - 37;
    Blob otherData = data;
    otherData[35] ^= 1;
    Blob modulusOrAbove(128, 0xFF);
    struct Case {
        const char *name;
        Blob signature;
    };
    Blob longer = good;
    longer.insert(longer.begin(), 0);
    Blob shorter(good.begin() + 1, good.end());
    Case cases[] = {
        {"block type 2", raw_sign(dir_->path(), *dir_, signature_block(data, 2, separator))},
        {"separator one byte early", raw_sign(dir_->path(), *dir_, signature_block(data, 1, separator - 1))},
        {"no separator", raw_sign(dir_->path(), *dir_,
                                  [&] {
                                      Blob b = signature_block(data, 1, separator);
                                      b[separator] = 0xFF;
                                      return b;
                                  }())},
        {"padding byte not FF", raw_sign(dir_->path(), *dir_,
                                         [&] {
                                             Blob b = signature_block(data, 1, separator);
                                             b[5] = 0xFE;
                                             return b;
                                         }())},
        {"last data byte differs", raw_sign(dir_->path(), *dir_, signature_block(otherData, 1, separator))},
        {"one byte longer", longer},
        {"one byte shorter", shorter},
        {"value not below the modulus", modulusOrAbove},
        {"empty", {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        BIN sig{static_cast<int>(c.signature.size()), c.signature.empty() ? nullptr : c.signature.data()};
        EXPECT_NE(KVL_CSP_VerifySignature(&sig, &dataBin, &publicKey, 9, 0), 0);
    }
}

TEST_F(CspTest, BadArgumentsAndKeysAreRefused) {
    Blob key = read_bytes(path("key-pkcs1.der")), data = digest36();
    BIN keyBin{static_cast<int>(key.size()), key.data()}, dataBin{36, data.data()};
    Blob garbage{0x30, 0x03, 0x02, 0x01, 0x00};
    BIN garbageBin{static_cast<int>(garbage.size()), garbage.data()};
    OwnedBin out;
    EXPECT_EQ(KVL_CSP_ComputeSignature(nullptr, &dataBin, &keyBin, 9, 0), KVL_CSP_ERR_ARGUMENT);
    EXPECT_EQ(KVL_CSP_ComputeSignature(&out.bin, &dataBin, &keyBin, 1, 0), KVL_CSP_ERR_SCHEME);
    EXPECT_EQ(KVL_CSP_ComputeSignature(&out.bin, &dataBin, &garbageBin, 9, 0), KVL_CSP_ERR_KEY);
    EXPECT_EQ(KVL_CSP_PublicEncrypt(&out.bin, &dataBin, &garbageBin, 1, 0), KVL_CSP_ERR_KEY);
    EXPECT_EQ(KVL_CSP_VerifySignature(&dataBin, &dataBin, &garbageBin, 9, 0), KVL_CSP_ERR_KEY);
    EXPECT_EQ(out.bin.data, nullptr);
}

}  // namespace
