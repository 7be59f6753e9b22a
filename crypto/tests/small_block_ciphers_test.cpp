// Blowfish, CAST-128, RC2, RC5 and SKIPJACK: the published vectors (python-cryptography's
// collection and Crypto++'s test data) through the cipher interface, streamed, and through
// the one-shot calls; then each member's key rules.
#include "KorvanCrypto.h"
#include "streamed_cipher.h"
#include "vectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

using namespace korvan::test;

namespace {

// One known answer: key, optional IV, plaintext, ciphertext, and where it came from.
struct KnownAnswer {
    Bytes key, iv, plain, cipher;
    int cipherParam = 0;
    std::string where;
};

// A member's one-shot call for one mode as (out, outLen, in, inLen, key, keyLen, iv, param, direction).
using OneShot = std::function<int(uint8_t *, unsigned *, const uint8_t *, unsigned, const uint8_t *, unsigned,
                                  uint8_t *, int, int)>;

struct Member {
    int id;
    int mode;
    unsigned feedback;
    OneShot oneShot;  // empty when the member has no one-shot call for the mode
};

std::string Upper(std::string s) {
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// python-cryptography's files, whose field names are upper or lower case.
std::vector<KnownAnswer> PythonVectorAnswers(const std::string &path) {
    std::vector<KnownAnswer> answers;
    for (const auto &r : ReadPublished(path)) {
        std::map<std::string, std::string> f;
        for (const auto &[name, value] : r.fields) f[Upper(name)] = value;
        if (!f.count("KEY") || !f.count("PLAINTEXT") || !f.count("CIPHERTEXT")) continue;
        answers.push_back({Hex(f["KEY"]), f.count("IV") ? Hex(f["IV"]) : Bytes{}, Hex(f["PLAINTEXT"]),
                           Hex(f["CIPHERTEXT"]), 0, path + ":" + std::to_string(r.line)});
    }
    return answers;
}

std::string CryptoppData(const std::string &name) {
    return "/usr/share/crypto++/" + name;
}

// The hex digits of a whitespace-separated token stream, n bytes at a time.
struct HexTokens {
    std::istringstream in;
    Bytes Take(size_t n) {
        std::string digits;
        std::string token;
        while (digits.size() < 2 * n && in >> token) digits += token;
        EXPECT_EQ(digits.size(), 2 * n);
        return Hex(digits);
    }
    bool More() { return bool(in >> std::ws) && in.peek() != EOF; }
};

std::string ReadText(const std::string &path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Crypto++'s data files of hex tokens: per record the key, plaintext and ciphertext,
// the key either of keyLen bytes or (keyLen 0, rc2val.dat) preceded by its length and the
// effective key bits as one hex byte each; a key may wrap over lines.
std::vector<KnownAnswer> TokenAnswers(const std::string &name, size_t keyLen) {
    const std::string path = CryptoppData(name);
    HexTokens t{std::istringstream(ReadText(path))};
    std::vector<KnownAnswer> answers;
    while (t.More()) {
        KnownAnswer a;
        size_t length = keyLen;
        if (keyLen == 0) {
            length = t.Take(1)[0];
            a.cipherParam = t.Take(1)[0];
        }
        a.key = t.Take(length);
        a.plain = t.Take(8);
        a.cipher = t.Take(8);
        a.where = path + " #" + std::to_string(answers.size());
        answers.push_back(a);
    }
    return answers;
}

// Crypto++'s "Name: value" records, each closed by its "Test:" line.
std::vector<KnownAnswer> CryptoppVectorAnswers(const std::string &name, const std::string &algorithm) {
    const std::string path = CryptoppData(name);
    std::ifstream in(path);
    std::vector<KnownAnswer> answers;
    std::string line, current;
    KnownAnswer a;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const std::string field = line.substr(0, colon), value = Trim(line.substr(colon + 1));
        if (field == "Name") current = value;
        if (current != algorithm) continue;
        if (field == "Key") a.key = Hex(value);
        if (field == "IV") a.iv = Hex(value);
        if (field == "Plaintext") a.plain = Hex(value);
        if (field == "Ciphertext") a.cipher = Hex(value);
        if (field == "Test") {
            a.where = path + " " + algorithm + " #" + std::to_string(answers.size());
            answers.push_back(a);
            a = KnownAnswer{};
        }
    }
    return answers;
}

// Crypto++ keeps SKIPJACK's key, IV and every 8-byte block in reverse byte order.
Bytes ReversedBlocks(Bytes b, size_t block) {
    for (size_t at = 0; at < b.size(); at += block)
        std::reverse(b.begin() + long(at), b.begin() + long(std::min(at + block, b.size())));
    return b;
}

std::vector<KnownAnswer> InCryptoppSkipjackOrder(std::vector<KnownAnswer> answers) {
    for (auto &a : answers) {
        a.key = ReversedBlocks(a.key, a.key.size());
        a.iv = ReversedBlocks(a.iv, 8);
        a.plain = ReversedBlocks(a.plain, 8);
        a.cipher = ReversedBlocks(a.cipher, 8);
    }
    return answers;
}

// Runs one answer in both directions through BN_Cipher_Encrypt/Decrypt, the streaming
// calls and (when the member has one) the one-shot call. CFB and OFB messages that end in
// a part segment are extended to a whole one; the extra output bytes are not compared.
void CheckAnswer(const Member &m, const KnownAnswer &a, std::mt19937 &rng) {
    CipherInfo info{};
    ASSERT_EQ(BN_Cipher_GetInfo(&info, m.id), 0);
    const unsigned segment = m.feedback ? m.feedback : unsigned(info.blockSize);
    CipherParams p{};
    p.cipherParam = a.cipherParam;
    p.mode = m.mode;
    p.feedback = m.feedback;
    p.padding = BN_PAD_NONE;
    if (!a.iv.empty()) std::memcpy(p.iv, a.iv.data(), a.iv.size());
    p.ivLen = unsigned(a.iv.size());
    const size_t whole = m.mode == BN_MODE_CTR ? a.plain.size() : (a.plain.size() + segment - 1) / segment * segment;
    for (bool encrypt : {true, false}) {
        Bytes in = encrypt ? a.plain : a.cipher;
        const Bytes &want = encrypt ? a.cipher : a.plain;
        in.resize(whole);
        const std::string where = a.where + (encrypt ? " encrypt" : " decrypt");
        if (a.key.size() >= unsigned(info.minKeyLen)) {
            Bytes out(whole + 8);
            unsigned n = 0;
            auto call = encrypt ? BN_Cipher_Encrypt : BN_Cipher_Decrypt;
            ASSERT_EQ(
                call(out.data(), &n, in.data(), unsigned(in.size()), a.key.data(), unsigned(a.key.size()), m.id, &p), 0)
                << where;
            ASSERT_EQ(n, whole) << where;
            out.resize(want.size());
            EXPECT_EQ(ToHex(out), ToHex(want)) << where;
            Bytes streamed = Streamed(encrypt, a.key, m.id, p, in, rng, 20);
            streamed.resize(want.size());
            EXPECT_EQ(ToHex(streamed), ToHex(want)) << where << " streamed";
        }
        if (m.oneShot) {
            Bytes out(whole), iv = a.iv;
            iv.resize(8);
            unsigned n = 0;
            ASSERT_EQ(m.oneShot(out.data(), &n, in.data(), unsigned(in.size()), a.key.data(), unsigned(a.key.size()),
                                iv.data(), a.cipherParam, encrypt ? BN_ENCRYPT : BN_DECRYPT),
                      0)
                << where;
            EXPECT_EQ(n, whole);
            out.resize(want.size());
            EXPECT_EQ(ToHex(out), ToHex(want)) << where << " one-shot";
        }
    }
}

struct AnswerSet {
    std::string name;
    Member member;
    std::function<std::vector<KnownAnswer>()> answers;
};

void PrintTo(const AnswerSet &set, std::ostream *os) {
    *os << set.name;
}

class PublishedAnswers : public testing::TestWithParam<AnswerSet> {};

TEST_P(PublishedAnswers, BothDirectionsEveryWay) {
    const AnswerSet &set = GetParam();
    const auto answers = set.answers();
    ASSERT_FALSE(answers.empty()) << set.name << ": no vectors found";
    std::mt19937 rng(unsigned(set.member.id * 16 + set.member.mode));
    for (const KnownAnswer &a : answers) CheckAnswer(set.member, a, rng);
}

std::string SetName(const testing::TestParamInfo<AnswerSet> &info) {
    return info.param.name;
}

OneShot BlowfishEcb = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl,
                         uint8_t *, int, int d) { return BN_Blowfish_ECB(o, n, i, l, k, kl, d); };
OneShot BlowfishCbc = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl,
                         uint8_t *iv, int, int d) { return BN_Blowfish_CBC(o, n, i, l, k, kl, iv, d); };
OneShot CastEcb = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *,
                     int, int d) { return BN_CAST128_ECB(o, n, i, l, k, kl, d); };
OneShot CastCbc = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *iv,
                     int, int d) { return BN_CAST128_CBC(o, n, i, l, k, kl, iv, d); };
OneShot Rc2Ecb = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *,
                    int bits, int d) { return BN_RC2_ECB(o, n, i, l, k, kl, bits, d); };
OneShot Rc5Ecb = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned kl, uint8_t *,
                    int rounds, int d) { return BN_RC5_ECB(o, n, i, l, k, kl, rounds, d); };
OneShot SkipjackEcb = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *,
                         int, int d) { return BN_SKIPJACK_ECB(o, n, i, l, k, d); };
OneShot SkipjackCbc = [](uint8_t *o, unsigned *n, const uint8_t *i, unsigned l, const uint8_t *k, unsigned, uint8_t *iv,
                         int, int d) { return BN_SKIPJACK_CBC(o, n, i, l, k, iv, d); };

std::function<std::vector<KnownAnswer>()> Published(const std::string &path) {
    return [path] { return PythonVectorAnswers(path); };
}

// rc5val.dat is RC5-32/12/16: 12 rounds through cipherParam.
std::vector<KnownAnswer> Rc5Answers() {
    auto answers = TokenAnswers("TestData/rc5val.dat", 16);
    for (auto &a : answers) a.cipherParam = 12;
    return answers;
}

// The example the NSA published with the algorithm.
std::vector<KnownAnswer> NsaExample() {
    return {{Hex("00998877665544332211"), {}, Hex("33221100ddccbbaa"), Hex("2587cae27a12d300"), 0, "NSA example"}};
}

const AnswerSet kSets[] = {
    {"BlowfishEcb", {BN_CIPHER_BLOWFISH, BN_MODE_ECB, 0, BlowfishEcb}, Published("ciphers/Blowfish/bf-ecb.txt")},
    {"BlowfishCbc", {BN_CIPHER_BLOWFISH, BN_MODE_CBC, 0, BlowfishCbc}, Published("ciphers/Blowfish/bf-cbc.txt")},
    {"BlowfishCfb", {BN_CIPHER_BLOWFISH, BN_MODE_CFB, 8, nullptr}, Published("ciphers/Blowfish/bf-cfb.txt")},
    {"BlowfishOfb", {BN_CIPHER_BLOWFISH, BN_MODE_OFB, 8, nullptr}, Published("ciphers/Blowfish/bf-ofb.txt")},
    {"Cast128Ecb", {BN_CIPHER_CAST128, BN_MODE_ECB, 0, CastEcb}, Published("ciphers/CAST5/cast5-ecb.txt")},
    {"Cast128Cbc", {BN_CIPHER_CAST128, BN_MODE_CBC, 0, CastCbc}, Published("ciphers/CAST5/cast5-cbc.txt")},
    {"Cast128Cfb", {BN_CIPHER_CAST128, BN_MODE_CFB, 8, nullptr}, Published("ciphers/CAST5/cast5-cfb.txt")},
    {"Cast128Ofb", {BN_CIPHER_CAST128, BN_MODE_OFB, 8, nullptr}, Published("ciphers/CAST5/cast5-ofb.txt")},
    {"Cast128Ctr", {BN_CIPHER_CAST128, BN_MODE_CTR, 0, nullptr}, Published("ciphers/CAST5/cast5-ctr.txt")},
    {"Rc2Rfc2268", {BN_CIPHER_RC2, BN_MODE_ECB, 0, Rc2Ecb}, [] { return TokenAnswers("TestData/rc2val.dat", 0); }},
    {"Rc5", {BN_CIPHER_RC5, BN_MODE_ECB, 0, Rc5Ecb}, Rc5Answers},
    {"SkipjackNsaExample", {BN_CIPHER_SKIPJACK, BN_MODE_ECB, 0, SkipjackEcb}, NsaExample},
    {"SkipjackCryptoppData",
     {BN_CIPHER_SKIPJACK, BN_MODE_ECB, 0, SkipjackEcb},
     [] { return InCryptoppSkipjackOrder(TokenAnswers("TestData/skipjack.dat", 10)); }},
    {"SkipjackSp80017",
     {BN_CIPHER_SKIPJACK, BN_MODE_ECB, 0, SkipjackEcb},
     [] { return InCryptoppSkipjackOrder(CryptoppVectorAnswers("TestVectors/skipjack.txt", "SKIPJACK/ECB")); }},
    {"SkipjackCbc",
     {BN_CIPHER_SKIPJACK, BN_MODE_CBC, 0, SkipjackCbc},
     [] { return InCryptoppSkipjackOrder(CryptoppVectorAnswers("TestVectors/skipjack.txt", "SKIPJACK/CBC")); }},
};

INSTANTIATE_TEST_SUITE_P(Vectors, PublishedAnswers, testing::ValuesIn(kSets), SetName);

// ---- key rules -----------------------------------------------------------------------

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(seed + 37 * i);
    return b;
}

// ECB over two blocks through the interface, with cipherParam.
Bytes InterfaceEcb(int id, const Bytes &key, int cipherParam = 0) {
    CipherParams p{};
    p.cipherParam = cipherParam;
    p.mode = BN_MODE_ECB;
    p.padding = BN_PAD_NONE;
    const Bytes plain = Pattern(16, 1);
    Bytes out(32);
    unsigned n = 0;
    EXPECT_EQ(BN_Cipher_Encrypt(out.data(), &n, plain.data(), 16, key.data(), unsigned(key.size()), id, &p), 0);
    out.resize(n);
    return out;
}

TEST(SmallBlockKeys, BlowfishUsesAtMost72KeyBytes) {
    const Bytes key = Pattern(100, 3);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_BLOWFISH, key),
              InterfaceEcb(BN_CIPHER_BLOWFISH, Bytes(key.begin(), key.begin() + 72)));
    EXPECT_NE(InterfaceEcb(BN_CIPHER_BLOWFISH, Bytes(key.begin(), key.begin() + 72)),
              InterfaceEcb(BN_CIPHER_BLOWFISH, Bytes(key.begin(), key.begin() + 71)));
}

// Keys are padded with zeros to 16 bytes, but up to 10 key bytes run 12 rounds: a 5-byte
// key is its 10-byte zero-padded form, not its 16-byte one.
TEST(SmallBlockKeys, Cast128PadsShortKeysAndRoundsFollowTheGivenLength) {
    const Bytes key5 = Pattern(5, 9);
    Bytes key10 = key5, key16 = key5;
    key10.resize(10);
    key16.resize(16);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_CAST128, key5), InterfaceEcb(BN_CIPHER_CAST128, key10));
    EXPECT_NE(InterfaceEcb(BN_CIPHER_CAST128, key10), InterfaceEcb(BN_CIPHER_CAST128, key16));
    Bytes key11 = key5;
    key11.resize(11);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_CAST128, key11), InterfaceEcb(BN_CIPHER_CAST128, key16));
    const Bytes key20 = Pattern(20, 4);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_CAST128, key20),
              InterfaceEcb(BN_CIPHER_CAST128, Bytes(key20.begin(), key20.begin() + 16)));
}

TEST(SmallBlockKeys, Rc2EffectiveBitsAreCappedAndZeroMeansTheMost) {
    const Bytes key = Pattern(16, 5);
    const Bytes most = InterfaceEcb(BN_CIPHER_RC2, key, 1024);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_RC2, key, 2000), most);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_RC2, key, 0), most);
    EXPECT_NE(InterfaceEcb(BN_CIPHER_RC2, key, 128), most);
    const Bytes longKey = Pattern(140, 6);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_RC2, longKey, 64),
              InterfaceEcb(BN_CIPHER_RC2, Bytes(longKey.begin(), longKey.begin() + 128), 64));
}

TEST(SmallBlockKeys, Rc5RoundsAndKeyAreCapped) {
    const Bytes key = Pattern(16, 7);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_RC5, key, 0), InterfaceEcb(BN_CIPHER_RC5, key, 12));
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_RC5, key, 300), InterfaceEcb(BN_CIPHER_RC5, key, 255));
    EXPECT_NE(InterfaceEcb(BN_CIPHER_RC5, key, 254), InterfaceEcb(BN_CIPHER_RC5, key, 255));
    const Bytes longKey = Pattern(300, 8);
    EXPECT_EQ(InterfaceEcb(BN_CIPHER_RC5, longKey, 16),
              InterfaceEcb(BN_CIPHER_RC5, Bytes(longKey.begin(), longKey.begin() + 255), 16));
}

// Round counts other than 12 round-trip, the schedule's largest (255 rounds) included.
TEST(SmallBlockKeys, Rc5AnyRoundCountDecryptsWhatItEncrypted) {
    const Bytes key = Pattern(9, 2), plain = Pattern(24, 3);
    for (int rounds : {1, 8, 16, 255}) {
        Bytes cipher(24), back(24);
        unsigned n = 0;
        ASSERT_EQ(BN_RC5_ECB(cipher.data(), &n, plain.data(), 24, key.data(), 9, rounds, BN_ENCRYPT), 0);
        ASSERT_EQ(BN_RC5_ECB(back.data(), &n, cipher.data(), 24, key.data(), 9, rounds, BN_DECRYPT), 0);
        EXPECT_EQ(back, plain) << rounds;
        EXPECT_NE(cipher, plain) << rounds;
    }
}

// Empty keys, negative parameters and keys under the interface minimum.
TEST(SmallBlockKeys, RefusedKeysAndParameters) {
    const Bytes key = Pattern(16, 1), in = Pattern(8, 2);
    uint8_t out[8] = {}, iv[8] = {};
    unsigned n = 77;
    EXPECT_EQ(BN_Blowfish_ECB(out, &n, in.data(), 8, key.data(), 0, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC2_ECB(out, &n, in.data(), 8, key.data(), 0, 64, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_CAST128_ECB(out, &n, in.data(), 8, key.data(), 0, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC5_ECB(out, &n, in.data(), 8, key.data(), 0, 12, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC5_ECB(out, &n, in.data(), 8, key.data(), 16, -1, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC2_CBC(out, &n, in.data(), 8, key.data(), 16, -1, iv, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(n, 77u);
    EXPECT_EQ(std::count(out, out + 8, 0), 8);
    // The one-shot calls take short keys the interface refuses.
    EXPECT_EQ(BN_Blowfish_ECB(out, &n, in.data(), 8, key.data(), 1, BN_ENCRYPT), 0);
    EXPECT_EQ(BN_CAST128_ECB(out, &n, in.data(), 8, key.data(), 1, BN_ENCRYPT), 0);

    struct Refusal {
        int id;
        size_t keyLen;
        int cipherParam;
        int status;
    };
    const Refusal refusals[] = {
        {BN_CIPHER_BLOWFISH, 3, 0, BN_ERR_KEY_TOO_SHORT}, {BN_CIPHER_CAST128, 4, 0, BN_ERR_KEY_TOO_SHORT},
        {BN_CIPHER_RC2, 0, 64, BN_ERR_KEY_TOO_SHORT},     {BN_CIPHER_SKIPJACK, 9, 0, BN_ERR_KEY_TOO_SHORT},
        {BN_CIPHER_RC5, 0, 12, BN_ERR_INVALID_ARGUMENT},  {BN_CIPHER_RC5, 16, -5, BN_ERR_INVALID_ARGUMENT},
        {BN_CIPHER_RC2, 16, -1, BN_ERR_INVALID_ARGUMENT},
    };
    for (const Refusal &r : refusals) {
        CipherContext ctx;
        CipherParams p{};
        p.cipherParam = r.cipherParam;
        p.mode = BN_MODE_ECB;
        p.padding = BN_PAD_NONE;
        EXPECT_EQ(BN_Cipher_Encrypt_Init(&ctx, key.data(), unsigned(r.keyLen), r.id, &p), r.status) << r.id;
    }
}

// The family pattern: whole segments only, an IV for the chaining modes, and the register
// handed back so a message may be split over calls.
TEST(SmallBlockOneShots, FamilyArgumentChecks) {
    const Bytes key = Pattern(16, 1), in = Pattern(16, 2);
    uint8_t out[16] = {}, iv[8] = {};
    unsigned n = 0;
    EXPECT_EQ(BN_CAST128_ECB(out, &n, in.data(), 12, key.data(), 16, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_SKIPJACK_CBC(out, &n, in.data(), 16, key.data(), nullptr, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_SKIPJACK_CFB(out, &n, in.data(), 16, key.data(), iv, 0, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC5_OFB(out, &n, in.data(), 16, key.data(), 16, 12, iv, 9), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC5_CFB(out, &n, in.data(), 15, key.data(), 16, 12, iv, 2, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_Blowfish_ECB(out, &n, in.data(), 16, nullptr, 16, BN_ENCRYPT), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(BN_RC2_ECB(out, &n, in.data(), 16, key.data(), 16, 64, 2), BN_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(std::count(out, out + 16, 0), 16);
}

TEST(SmallBlockOneShots, CbcSplitOverTwoCallsEqualsOneCall) {
    const Bytes key = Pattern(16, 4), in = Pattern(48, 5);
    using Cbc = std::function<int(uint8_t *, const uint8_t *, unsigned, uint8_t *, int)>;
    const std::pair<const char *, Cbc> calls[] = {
        {"Blowfish",
         [&](uint8_t *o, const uint8_t *i, unsigned l, uint8_t *iv, int d) {
             unsigned n;
             return BN_Blowfish_CBC(o, &n, i, l, key.data(), 16, iv, d);
         }},
        {"CAST-128",
         [&](uint8_t *o, const uint8_t *i, unsigned l, uint8_t *iv, int d) {
             unsigned n;
             return BN_CAST128_CBC(o, &n, i, l, key.data(), 16, iv, d);
         }},
        {"RC2",
         [&](uint8_t *o, const uint8_t *i, unsigned l, uint8_t *iv, int d) {
             unsigned n;
             return BN_RC2_CBC(o, &n, i, l, key.data(), 16, 80, iv, d);
         }},
        {"RC5",
         [&](uint8_t *o, const uint8_t *i, unsigned l, uint8_t *iv, int d) {
             unsigned n;
             return BN_RC5_CBC(o, &n, i, l, key.data(), 16, 16, iv, d);
         }},
        {"SKIPJACK",
         [&](uint8_t *o, const uint8_t *i, unsigned l, uint8_t *iv, int d) {
             unsigned n;
             return BN_SKIPJACK_CBC(o, &n, i, l, key.data(), iv, d);
         }},
    };
    for (const auto &[name, cbc] : calls) {
        Bytes whole(48), split(48), back(48);
        uint8_t iv1[8] = {1, 2, 3, 4, 5, 6, 7, 8}, iv2[8] = {1, 2, 3, 4, 5, 6, 7, 8}, iv3[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_EQ(cbc(whole.data(), in.data(), 48, iv1, BN_ENCRYPT), 0) << name;
        ASSERT_EQ(cbc(split.data(), in.data(), 16, iv2, BN_ENCRYPT), 0) << name;
        ASSERT_EQ(cbc(split.data() + 16, in.data() + 16, 32, iv2, BN_ENCRYPT), 0) << name;
        EXPECT_EQ(whole, split) << name;
        EXPECT_EQ(Bytes(iv1, iv1 + 8), Bytes(whole.end() - 8, whole.end())) << name;
        ASSERT_EQ(cbc(back.data(), whole.data(), 48, iv3, BN_DECRYPT), 0) << name;
        EXPECT_EQ(back, in) << name;
    }
}

// The feedback one-shots against the interface's CFB and OFB, every segment size.
TEST(SmallBlockOneShots, FeedbackModesMatchTheInterface) {
    const Bytes key = Pattern(10, 6), plain = Pattern(40, 7);
    const uint8_t ivStart[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    for (unsigned seg : {1u, 2u, 4u, 5u, 8u}) {
        for (int id : {BN_CIPHER_RC5, BN_CIPHER_SKIPJACK}) {
            for (int mode : {BN_MODE_CFB, BN_MODE_OFB}) {
                const unsigned len = 40 / seg * seg;
                CipherParams p{};
                p.cipherParam = 16;
                p.mode = mode;
                p.feedback = seg;
                p.padding = BN_PAD_NONE;
                std::memcpy(p.iv, ivStart, 8);
                p.ivLen = 8;
                Bytes want(len + 8);
                unsigned n = 0;
                ASSERT_EQ(BN_Cipher_Encrypt(want.data(), &n, plain.data(), len, key.data(), 10, id, &p), 0);
                want.resize(n);
                Bytes got(len), back(len);
                uint8_t iv[8], iv2[8];
                std::memcpy(iv, ivStart, 8);
                std::memcpy(iv2, ivStart, 8);
                const std::string where =
                    "id " + std::to_string(id) + " mode " + std::to_string(mode) + " seg " + std::to_string(seg);
                if (id == BN_CIPHER_RC5 && mode == BN_MODE_CFB) {
                    ASSERT_EQ(BN_RC5_CFB(got.data(), &n, plain.data(), len, key.data(), 10, 16, iv, seg, BN_ENCRYPT),
                              0);
                    ASSERT_EQ(BN_RC5_CFB(back.data(), &n, got.data(), len, key.data(), 10, 16, iv2, seg, BN_DECRYPT),
                              0);
                } else if (id == BN_CIPHER_RC5) {
                    ASSERT_EQ(BN_RC5_OFB(got.data(), &n, plain.data(), len, key.data(), 10, 16, iv, seg), 0);
                    ASSERT_EQ(BN_RC5_OFB(back.data(), &n, got.data(), len, key.data(), 10, 16, iv2, seg), 0);
                } else if (mode == BN_MODE_CFB) {
                    ASSERT_EQ(BN_SKIPJACK_CFB(got.data(), &n, plain.data(), len, key.data(), iv, seg, BN_ENCRYPT), 0);
                    ASSERT_EQ(BN_SKIPJACK_CFB(back.data(), &n, got.data(), len, key.data(), iv2, seg, BN_DECRYPT), 0);
                } else {
                    ASSERT_EQ(BN_SKIPJACK_OFB(got.data(), &n, plain.data(), len, key.data(), iv, seg), 0);
                    ASSERT_EQ(BN_SKIPJACK_OFB(back.data(), &n, got.data(), len, key.data(), iv2, seg), 0);
                }
                EXPECT_EQ(ToHex(got), ToHex(want)) << where;
                EXPECT_EQ(back, Bytes(plain.begin(), plain.begin() + len)) << where;
            }
        }
    }
}

}  // namespace
