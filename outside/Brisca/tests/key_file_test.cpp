// Key files as the OpenSSL command line writes them: PBES2-protected PKCS#8 with several
// PRFs and ciphers, unencrypted PKCS#8 and bare RSAPrivateKey; PBKDF2 against "openssl kdf".
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "KorvanCrypto.h"
#include "cert_test_support.h"
#include "key_match.h"
#include "pbkdf2.h"
#include "private_key_file.h"

using namespace korvan::cert::testing;
using brisca::KeyFileResult;

namespace {

struct Pbkdf2Case {
    int hashId;
    const char *digestName;
    const char *password, *salt;
    unsigned iterations;
    size_t length;
};

std::string hex_of(const std::vector<uint8_t> &bytes) {
    std::string text;
    char pair[3];
    for (uint8_t b : bytes) {
        std::snprintf(pair, sizeof pair, "%02X", b);
        text += pair;
    }
    return text;
}

std::string without_colons_and_newline(std::string text) {
    std::erase(text, ':');
    std::erase(text, '\n');
    return text;
}

std::span<const uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

TEST(Pbkdf2, AgreesWithOpenSsl) {
    const Pbkdf2Case cases[] = {
        {BN_HASH_SHA1, "SHA1", "password", "salt", 1, 20},
        {BN_HASH_SHA1, "SHA1", "password", "salt", 4096, 25},  // two blocks, the second cut short
        {BN_HASH_SHA256, "SHA256", "passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 2048, 32},
        {BN_HASH_SHA512, "SHA512", "p", "NaCl", 3, 80},
        // A password longer than the hash block is hashed first.
        {BN_HASH_SHA256, "SHA256", "0123456789012345678901234567890123456789012345678901234567890123456789", "s", 5,
         16},
    };
    ScratchDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.digestName) + " " + std::to_string(c.iterations));
        const std::string expected = without_colons_and_newline(
            output_of(dir, "openssl kdf -keylen " + std::to_string(c.length) + " -kdfopt digest:" + c.digestName +
                               " -kdfopt pass:" + c.password + " -kdfopt salt:" + c.salt +
                               " -kdfopt iter:" + std::to_string(c.iterations) + " PBKDF2"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(hex_of(brisca::pbkdf2(c.hashId, bytes_of(c.password), bytes_of(c.salt), c.iterations, c.length)),
                  expected);
    }
}

TEST(Pbkdf2, RefusesUnknownHashAndZeroIterations) {
    EXPECT_TRUE(brisca::pbkdf2(999, bytes_of("p"), bytes_of("s"), 1, 16).empty());
    EXPECT_TRUE(brisca::pbkdf2(BN_HASH_SHA1, bytes_of("p"), bytes_of("s"), 0, 16).empty());
}

// One RSA key and its certificate, and a second key of the same size that belongs to neither.
class KeyFileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        ASSERT_TRUE(run(*dir_,
                        "openssl genrsa -out key.pem 2048 && openssl genrsa -out other.pem 2048 && "
                        "openssl req -x509 -key key.pem -subj /CN=holder -days 30 -outform DER -out cert.der && "
                        "openssl rsa -in key.pem -traditional -outform DER -out rsa.der"));
    }
    static void TearDownTestSuite() { delete dir_; }

    // The key written by an openssl command, read back.
    Blob key_file(const std::string &command) {
        EXPECT_TRUE(run(*dir_, command + " -outform DER -out out.key"));
        return read_bytes(*dir_ / "out.key");
    }

    static ScratchDir *dir_;
};
ScratchDir *KeyFileTest::dir_ = nullptr;

struct ProtectedCase {
    const char *name;
    const char *options;
};

TEST_F(KeyFileTest, OpensEveryProtectionOpenSslWrites) {
    const ProtectedCase cases[] = {
        {"aes-128-cbc, hmacWithSHA1", "-v2 aes-128-cbc -v2prf hmacWithSHA1"},
        {"aes-128-cbc, default PRF", "-v2 aes-128-cbc"},
        {"aes-192-cbc, hmacWithSHA512", "-v2 aes-192-cbc -v2prf hmacWithSHA512"},
        {"aes-256-cbc, hmacWithSHA256", "-v2 aes-256-cbc -v2prf hmacWithSHA256 -iter 5000"},
        {"des-ede3-cbc, hmacWithSHA224", "-v2 des3 -v2prf hmacWithSHA224"},
        {"aes-256-cbc, hmacWithSHA384", "-v2 aes-256-cbc -v2prf hmacWithSHA384"},
    };
    const Blob expected = read_bytes(*dir_ / "rsa.der");
    const Blob certificate = read_bytes(*dir_ / "cert.der");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Blob file =
            key_file(std::string("openssl pkcs8 -topk8 -in key.pem -passout pass:s3cret-pw ") + c.options);
        const auto open = brisca::open_private_key(file, "s3cret-pw");
        ASSERT_EQ(open.result, KeyFileResult::Ok);
        EXPECT_EQ(open.rsaPrivateKey, expected);
        EXPECT_TRUE(brisca::key_matches_certificate(open.rsaPrivateKey, certificate));
        EXPECT_EQ(brisca::open_private_key(file, "s3cret-pW").result, KeyFileResult::WrongPassword);
        EXPECT_EQ(brisca::open_private_key(file, "").result, KeyFileResult::WrongPassword);
    }
}

TEST_F(KeyFileTest, UnencryptedKeysNeedNoPassword) {
    const Blob expected = read_bytes(*dir_ / "rsa.der");
    for (const char *command : {"openssl pkcs8 -topk8 -nocrypt -in key.pem", "openssl rsa -in key.pem -traditional"}) {
        SCOPED_TRACE(command);
        const auto open = brisca::open_private_key(key_file(command), "ignored");
        ASSERT_EQ(open.result, KeyFileResult::Ok);
        EXPECT_EQ(open.rsaPrivateKey, expected);
    }
}

TEST_F(KeyFileTest, OtherSchemesAreUnsupported) {
    for (const char *options : {"-scrypt", "-v1 PBE-SHA1-3DES", "-v2 aes-128-ofb"}) {
        SCOPED_TRACE(options);
        const Blob file = key_file(std::string("openssl pkcs8 -topk8 -in key.pem -passout pass:pw ") + options);
        EXPECT_EQ(brisca::open_private_key(file, "pw").result, KeyFileResult::Unsupported);
    }
}

TEST_F(KeyFileTest, DamagedFilesAreMalformed) {
    Blob file = key_file("openssl pkcs8 -topk8 -in key.pem -passout pass:pw -v2 aes-128-cbc");
    const Blob whole = file;
    file.resize(file.size() - 1);
    EXPECT_EQ(brisca::open_private_key(file, "pw").result, KeyFileResult::Malformed);
    EXPECT_EQ(brisca::open_private_key(Blob{}, "pw").result, KeyFileResult::Malformed);
    EXPECT_EQ(brisca::open_private_key(Blob{0x30, 0x03, 0x02, 0x01, 0x00}, "pw").result, KeyFileResult::Malformed);
    Blob extra = whole;
    extra.push_back(0);
    EXPECT_EQ(brisca::open_private_key(extra, "pw").result, KeyFileResult::Malformed);
}

TEST_F(KeyFileTest, AnotherKeyDoesNotMatchTheCertificate) {
    const auto open = brisca::open_private_key(key_file("openssl rsa -in other.pem -traditional"), "");
    ASSERT_EQ(open.result, KeyFileResult::Ok);
    EXPECT_FALSE(brisca::key_matches_certificate(open.rsaPrivateKey, read_bytes(*dir_ / "cert.der")));
    EXPECT_FALSE(brisca::key_matches_certificate(open.rsaPrivateKey, Blob{0x30, 0x00}));
}

}  // namespace
