// RSA keys, DER encodings and PKCS#1 v1.5 against the published vectors, plus the
// behaviour KorvanSSL relies on.
#include "bigint_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

using namespace bigint_test;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes from_hex_bytes(const std::string &hex) {
    Bytes out;
    if (hex == "-") return out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

struct PrivDeleter {
    void operator()(RsaPrivateKey *k) const { BN_RSA_PrivateKey_Free(k); }
};
struct PubDeleter {
    void operator()(RsaPublicKey *k) const { BN_RSA_PublicKey_Free(k); }
};
using Priv = std::unique_ptr<RsaPrivateKey, PrivDeleter>;
using Pub = std::unique_ptr<RsaPublicKey, PubDeleter>;

struct KeyPair {
    Priv priv{BN_RSA_PrivateKey_New()};
    Pub pub{BN_RSA_PublicKey_New()};
};

// A public key built the way KorvanSSL builds one from a ServerKeyExchange.
Pub public_key_from_octets(const Bytes &modulus, const Bytes &exponent) {
    Pub key(BN_RSA_PublicKey_New());
    key->modulus = BN_BigInt_New(static_cast<int>(modulus.size() / 4));
    key->exponent = BN_BigInt_New(static_cast<int>(exponent.size() / 4));
    BN_PKCS1_OS2IP(key->modulus, modulus.data(), static_cast<int>(modulus.size()));
    BN_PKCS1_OS2IP(key->exponent, exponent.data(), static_cast<int>(exponent.size()));
    return key;
}

// The INTEGERs of a DER SEQUENCE (short or long lengths), as big-endian magnitudes.
std::vector<Bytes> der_integers(const Bytes &der) {
    auto length = [&](std::size_t &at) {
        std::size_t n = der.at(at++);
        if (n & 0x80) {
            const std::size_t bytes = n & 0x7f;
            n = 0;
            for (std::size_t i = 0; i < bytes; ++i) n = n << 8 | der.at(at++);
        }
        return n;
    };
    std::vector<Bytes> out;
    std::size_t at = 1;
    const std::size_t end = length(at) + at;
    while (at < end) {
        EXPECT_EQ(der.at(at++), 0x02);
        const std::size_t n = length(at);
        out.emplace_back(der.begin() + static_cast<std::ptrdiff_t>(at),
                         der.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    return out;
}

Bytes der_sequence(const std::vector<Bytes> &integers) {
    auto put = [](Bytes &out, uint8_t tag, const Bytes &body) {
        out.push_back(tag);
        if (body.size() < 0x80) {
            out.push_back(static_cast<uint8_t>(body.size()));
        } else {
            out.push_back(0x82);
            out.push_back(static_cast<uint8_t>(body.size() >> 8));
            out.push_back(static_cast<uint8_t>(body.size()));
        }
        out.insert(out.end(), body.begin(), body.end());
    };
    Bytes body, out;
    for (const Bytes &i : integers) put(body, 0x02, i);
    put(out, 0x30, body);
    return out;
}

Bytes der_integer_of(const BigInt *x) {
    Bytes out(static_cast<std::size_t>(BN_BigInt_ByteLength(x)));
    BN_BigInt_ToOctets(out.data(), x, static_cast<int>(out.size()));
    if (out.empty() || out[0] & 0x80) out.insert(out.begin(), 0);
    return out;
}

KeyPair generated_key(int bytes) {
    KeyPair k;
    EXPECT_EQ(BN_RSA_GenerateKey(k.priv.get(), k.pub.get(), bytes, 0), 0);
    return k;
}

}  // namespace

TEST(RsaVectors, DecryptionSignatureAndMalformedEncodings) {
    std::ifstream in(RSA_CASES_FILE);
    ASSERT_TRUE(in) << "missing " << RSA_CASES_FILE;
    std::map<std::string, KeyPair> keys;
    std::map<std::string, int> counts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        ++counts[kind];
        if (kind == "key") {
            std::string id, privHex, pubHex;
            fields >> id >> privHex >> pubHex;
            Bytes priv = from_hex_bytes(privHex), pub = from_hex_bytes(pubHex);
            KeyPair &k = keys[id];
            ASSERT_EQ(BN_PKCS1_PrivateKey_Decode(k.priv.get(), priv.data(), static_cast<int>(priv.size())), 0) << id;
            ASSERT_EQ(BN_PKCS1_PublicKey_Decode(k.pub.get(), pub.data(), static_cast<int>(pub.size())), 0) << id;
            // The encoders give the same bytes back.
            int len = 0;
            ASSERT_EQ(BN_PKCS1_PrivateKey_Encode(nullptr, &len, k.priv.get()), 0);
            Bytes again(static_cast<std::size_t>(len));
            ASSERT_EQ(BN_PKCS1_PrivateKey_Encode(again.data(), &len, k.priv.get()), 0);
            EXPECT_EQ(again, priv) << id;
            ASSERT_EQ(BN_PKCS1_PublicKey_Encode(nullptr, &len, k.pub.get()), 0);
            again.resize(static_cast<std::size_t>(len));
            ASSERT_EQ(BN_PKCS1_PublicKey_Encode(again.data(), &len, k.pub.get()), 0);
            EXPECT_EQ(again, pub) << id;
        } else if (kind == "dec" || kind == "sig") {
            std::string id, msgHex, outHex;
            fields >> id >> msgHex >> outHex;
            Bytes msg = from_hex_bytes(msgHex), want = from_hex_bytes(outHex);
            KeyPair &k = keys.at(id);
            Bytes out(want.size() + 16);
            int outLen = 0;
            if (kind == "dec") {
                ASSERT_EQ(
                    BN_PKCS1_V15_Decrypt(out.data(), &outLen, want.data(), static_cast<int>(want.size()), k.priv.get()),
                    0)
                    << line.substr(0, 60);
                EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), msg);
                // Our own encryption of the same message decrypts to it as well.
                Bytes ct(want.size());
                ASSERT_EQ(
                    BN_PKCS1_V15_Encrypt(ct.data(), &outLen, msg.data(), static_cast<int>(msg.size()), k.pub.get()), 0);
                EXPECT_EQ(outLen, static_cast<int>(want.size()));
                ASSERT_EQ(
                    BN_PKCS1_V15_Decrypt(out.data(), &outLen, ct.data(), static_cast<int>(ct.size()), k.priv.get()), 0);
                EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), msg);
            } else {
                ASSERT_EQ(BN_PKCS1_V15_Sign(out.data(), &outLen, BN_HASH_SHA1, msg.data(), static_cast<int>(msg.size()),
                                            k.priv.get()),
                          0);
                EXPECT_EQ(Bytes(out.begin(), out.begin() + outLen), want) << line.substr(0, 60);
                EXPECT_EQ(BN_PKCS1_V15_Verify(want.data(), static_cast<int>(want.size()), BN_HASH_SHA1, msg.data(),
                                              static_cast<int>(msg.size()), k.pub.get()),
                          0);
                msg.push_back(0);
                EXPECT_NE(BN_PKCS1_V15_Verify(want.data(), static_cast<int>(want.size()), BN_HASH_SHA1, msg.data(),
                                              static_cast<int>(msg.size()), k.pub.get()),
                          0);
            }
        } else if (kind == "bad") {
            std::string n, e, hashId, msgHex, sigHex;
            fields >> n >> e >> hashId >> msgHex >> sigHex;
            Pub key = public_key_from_octets(from_hex_bytes(n), from_hex_bytes(e.size() % 2 ? "0" + e : e));
            Bytes msg = from_hex_bytes(msgHex), sig = from_hex_bytes(sigHex);
            EXPECT_NE(BN_PKCS1_V15_Verify(sig.data(), static_cast<int>(sig.size()), std::stoi(hashId), msg.data(),
                                          static_cast<int>(msg.size()), key.get()),
                      0)
                << line.substr(0, 80);
        }
    }
    EXPECT_EQ(counts["key"], 30);
    EXPECT_EQ(counts["dec"], 300);
    EXPECT_EQ(counts["sig"], 300);
    EXPECT_EQ(counts["bad"], 150);
}

TEST(Rsa, Ssl3RawDigestSignatureAndPreMasterSecret) {
    KeyPair k = generated_key(128);
    EXPECT_EQ(BN_BigInt_BitLength(k.pub->modulus), 1024);
    Bytes digest(36), sig(128);
    for (int i = 0; i < 36; ++i) digest[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 7 + 1);
    int len = 0;
    ASSERT_EQ(BN_PKCS1_V15_Sign(sig.data(), &len, -1, digest.data(), 36, k.priv.get()), 0);
    EXPECT_EQ(len, 128);
    EXPECT_EQ(BN_PKCS1_V15_Verify(sig.data(), len, -1, digest.data(), 36, k.pub.get()), 0);
    EXPECT_NE(BN_PKCS1_V15_Verify(sig.data(), len, -1, digest.data(), 35, k.pub.get()), 0);

    Bytes secret(48, 0x5A), ct(128), back(128);
    ASSERT_EQ(BN_PKCS1_V15_Encrypt(ct.data(), &len, secret.data(), 48, k.pub.get()), 0);
    EXPECT_EQ(len, 128);
    ASSERT_EQ(BN_PKCS1_V15_Decrypt(back.data(), &len, ct.data(), 128, k.priv.get()), 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + len), secret);

    Bytes tooLong(128 - 10);
    EXPECT_EQ(BN_PKCS1_V15_Encrypt(ct.data(), &len, tooLong.data(), 118, k.pub.get()), BN_ERR_PKCS1_DATA_TOO_LONG);
    ct[5] ^= 1;
    EXPECT_NE(BN_PKCS1_V15_Decrypt(back.data(), &len, ct.data(), 128, k.priv.get()), 0);
}

// The CRT recombination takes m1 - m2 mod p by a masked addition when q < p (as the keys
// made here are) and by the general reduction otherwise: a decoded key with its primes the
// other way round signs alike.
TEST(Rsa, PrimesInEitherOrderSignAlike) {
    KeyPair k = generated_key(128);
    int len = 0;
    ASSERT_EQ(BN_PKCS1_PrivateKey_Encode(nullptr, &len, k.priv.get()), 0);
    Bytes der(static_cast<std::size_t>(len));
    ASSERT_EQ(BN_PKCS1_PrivateKey_Encode(der.data(), &len, k.priv.get()), 0);
    std::vector<Bytes> v = der_integers(der);  // version n e d p q dP dQ qInv
    ASSERT_EQ(v.size(), 9u);
    std::swap(v[4], v[5]);
    std::swap(v[6], v[7]);
    Big p = make(), q = make(), qInv = make();
    ASSERT_EQ(BN_BigInt_FromOctets(p.get(), v[4].data(), static_cast<int>(v[4].size())), 0);
    ASSERT_EQ(BN_BigInt_FromOctets(q.get(), v[5].data(), static_cast<int>(v[5].size())), 0);
    ASSERT_LT(BN_BigInt_Compare(p.get(), q.get()), 0);
    Pool pool(BN_Pool_New());
    ASSERT_EQ(BN_BigInt_ModInverse(qInv.get(), q.get(), p.get(), pool.get()), 0);
    v[8] = der_integer_of(qInv.get());
    const Bytes swapped = der_sequence(v);
    Priv other(BN_RSA_PrivateKey_New());
    ASSERT_EQ(BN_PKCS1_PrivateKey_Decode(other.get(), swapped.data(), static_cast<int>(swapped.size())), 0);

    for (int round = 0; round < 8; ++round) {
        Bytes digest(36), mine(128), theirs(128);
        for (int i = 0; i < 36; ++i) digest[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i * 13 + round);
        ASSERT_EQ(BN_PKCS1_V15_Sign(mine.data(), &len, -1, digest.data(), 36, k.priv.get()), 0);
        ASSERT_EQ(BN_PKCS1_V15_Sign(theirs.data(), &len, -1, digest.data(), 36, other.get()), 0);
        EXPECT_EQ(mine, theirs);
        EXPECT_EQ(BN_PKCS1_V15_Verify(theirs.data(), len, -1, digest.data(), 36, k.pub.get()), 0);
    }
}

TEST(Rsa, KeysSurviveTheirDerRoundTrip) {
    KeyPair k = generated_key(64);
    int privLen = 0, pubLen = 0;
    ASSERT_EQ(BN_PKCS1_PrivateKey_Encode(nullptr, &privLen, k.priv.get()), 0);
    ASSERT_EQ(BN_PKCS1_PublicKey_Encode(nullptr, &pubLen, k.pub.get()), 0);
    Bytes priv(static_cast<std::size_t>(privLen)), pub(static_cast<std::size_t>(pubLen));
    ASSERT_EQ(BN_PKCS1_PrivateKey_Encode(priv.data(), &privLen, k.priv.get()), 0);
    ASSERT_EQ(BN_PKCS1_PublicKey_Encode(pub.data(), &pubLen, k.pub.get()), 0);
    KeyPair decoded;
    ASSERT_EQ(BN_PKCS1_PrivateKey_Decode(decoded.priv.get(), priv.data(), privLen), 0);
    ASSERT_EQ(BN_PKCS1_PublicKey_Decode(decoded.pub.get(), pub.data(), pubLen), 0);
    EXPECT_EQ(BN_BigInt_Compare(decoded.pub->modulus, k.pub->modulus), 0);

    // No key object: an error, not a crash.
    EXPECT_EQ(BN_PKCS1_PrivateKey_Decode(nullptr, priv.data(), privLen), -10);
    EXPECT_EQ(BN_PKCS1_PublicKey_Decode(nullptr, pub.data(), pubLen), -10);
    // Every truncation and a trailing byte are refused.
    for (int cut = 0; cut < privLen; cut += 7)
        EXPECT_NE(BN_PKCS1_PrivateKey_Decode(decoded.priv.get(), priv.data(), cut), 0) << cut;
    priv.push_back(0);
    EXPECT_NE(BN_PKCS1_PrivateKey_Decode(decoded.priv.get(), priv.data(), privLen + 1), 0);
    // A length field pointing far past the data.
    Bytes lying = pub;
    lying[1] = 0x84;
    EXPECT_NE(BN_PKCS1_PublicKey_Decode(decoded.pub.get(), lying.data(), pubLen), 0);
}

TEST(Rsa, OctetConversionsAsKorvanSslUsesThem) {
    Big one = from_hex("1");
    unsigned char out[4];
    ASSERT_EQ(BN_PKCS1_I2OSP(out, 4, one.get()), 0);
    EXPECT_EQ(to_hex_bytes(out, 4), "00000001");

    Bytes modulus(261, 0xA5);
    Big n(BN_BigInt_New(65));
    ASSERT_EQ(BN_PKCS1_OS2IP(n.get(), modulus.data(), 261), 0);
    EXPECT_EQ(BN_BigInt_ByteLength(n.get()), 261);
    Bytes back(261);
    ASSERT_EQ(BN_PKCS1_I2OSP(back.data(), 261, n.get()), 0);
    EXPECT_EQ(back, modulus);
    EXPECT_EQ(BN_RSA_PublicKey_Free(nullptr), 0);
}

TEST(Rsa, MissingKeysAndMembersAreErrors) {
    Pub empty(BN_RSA_PublicKey_New());
    Priv emptyPriv(BN_RSA_PrivateKey_New());
    Bytes data(10), out(256);
    int len = 0;
    EXPECT_NE(BN_PKCS1_V15_Encrypt(out.data(), &len, data.data(), 10, empty.get()), 0);
    EXPECT_NE(BN_PKCS1_V15_Encrypt(out.data(), &len, data.data(), 10, nullptr), 0);
    EXPECT_NE(BN_PKCS1_V15_Sign(out.data(), &len, -1, data.data(), 10, emptyPriv.get()), 0);
    EXPECT_NE(BN_PKCS1_V15_Decrypt(out.data(), &len, data.data(), 10, nullptr), 0);
    EXPECT_NE(BN_RSA_GenerateKey(emptyPriv.get(), empty.get(), 128, 4), 0);
}

TEST(Rsa, OneKeySignsOnSeveralThreadsAtOnce) {
    // The key's Montgomery contexts and blinding pair are shared; every signature must verify.
    KeyPair k = generated_key(64);
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            unsigned char digest[36], sig[64];
            for (int i = 0; i < 60; ++i) {
                for (int j = 0; j < 36; ++j) digest[j] = static_cast<unsigned char>(t * 31 + i + j);
                int len = 0;
                if (BN_PKCS1_V15_Sign(sig, &len, -1, digest, 36, k.priv.get()) ||
                    BN_PKCS1_V15_Verify(sig, len, -1, digest, 36, k.pub.get()))
                    ++failures[static_cast<std::size_t>(t)];
            }
        });
    for (auto &th : threads) th.join();
    for (int f : failures) EXPECT_EQ(f, 0);
}
