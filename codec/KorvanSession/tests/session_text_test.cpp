// The text (EX) forms: the critical-count header's round trip, an
// independent peer for the hex form, and the limits of the work area.
#include "KorvanSession.h"
#include "test_key_setting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using korvan::testing::kShippedKey;
using korvan::testing::kShippedKeyHex;

using EncryptText = int (*)(char *, const unsigned char *, int, unsigned char *, const unsigned char *);
using DecryptText = int (*)(unsigned char *, const char *, int, unsigned char *, const unsigned char *);

struct Form {
    const char *name;
    EncryptText encrypt;
    DecryptText decrypt;
};
const Form kHex = {"hex", SEED_CBC_HEX_EncryptEX, _SEED_CBC_HEX_DecryptEX};
const Form kBase64 = {"base64", SEED_CBC_Base64_EncryptEX, _SEED_CBC_Base64_DecryptEX};

std::string Encrypt(EncryptText encrypt, const std::string &plain, const unsigned char *key = nullptr) {
    unsigned char iv[16] = {};
    char out[200] = {};
    const int n =
        encrypt(out, reinterpret_cast<const unsigned char *>(plain.data()), static_cast<int>(plain.size()), iv, key);
    EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
    return out;
}

// What the agent does with the header value: decrypt, strip the padding, read the digits.
std::string DecryptCount(DecryptText decrypt, const std::string &text, int *result) {
    unsigned char iv[16] = {};
    unsigned char out[64] = {};
    *result = decrypt(out, text.data(), static_cast<int>(text.size()), iv, nullptr);
    if (*result <= 0) return {};
    const int pad = out[*result - 1];
    return std::string(reinterpret_cast<char *>(out), static_cast<std::size_t>(*result - pad));
}

TEST(SessionText, HexOfTwoDigitsIsOneBlockWithFourteenPadBytes) {
    const std::string text = Encrypt(SEED_CBC_HEX_EncryptEX, "12");
    ASSERT_EQ(text.size(), 32u);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;

    unsigned char iv[16] = {}, out[64] = {};
    ASSERT_EQ(_SEED_CBC_HEX_DecryptEX(out, text.c_str(), 32, iv, nullptr), 16);
    EXPECT_EQ(out[0], '1');
    EXPECT_EQ(out[1], '2');
    for (int i = 2; i < 16; ++i) EXPECT_EQ(out[i], 0x0E) << i;
}

TEST(SessionText, CriticalCountRoundTrips) {
    for (const Form &form : {kHex, kBase64}) {
        for (const char *count : {"0", "9", "2147483646"}) {
            int result = 0;
            EXPECT_EQ(DecryptCount(form.decrypt, Encrypt(form.encrypt, count), &result), count) << form.name;
            EXPECT_EQ(result, 16);
        }
    }
}

TEST(SessionText, PlainAndUnderscoreNamesAgree) {
    const std::string hex = Encrypt(SEED_CBC_HEX_EncryptEX, "31337");
    const std::string b64 = Encrypt(SEED_CBC_Base64_EncryptEX, "31337");
    int a = 0, b = 0;
    EXPECT_EQ(DecryptCount(SEED_CBC_HEX_DecryptEX, hex, &a), DecryptCount(_SEED_CBC_HEX_DecryptEX, hex, &b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(DecryptCount(SEED_CBC_Base64_DecryptEX, b64, &a), "31337");
    EXPECT_EQ(DecryptCount(_SEED_CBC_Base64_DecryptEX, b64, &b), "31337");
}

TEST(SessionText, ExplicitKeyOverridesTheDefault) {
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::string withKey = Encrypt(SEED_CBC_HEX_EncryptEX, "77", key);
    EXPECT_NE(withKey, Encrypt(SEED_CBC_HEX_EncryptEX, "77"));
    unsigned char iv[16] = {}, out[64] = {};
    ASSERT_EQ(_SEED_CBC_HEX_DecryptEX(out, withKey.c_str(), 32, iv, key), 16);
    EXPECT_EQ(std::memcmp(out, "77", 2), 0);
}

TEST(SessionText, IvChainsAcrossCalls) {
    unsigned char iv[16] = {};
    char first[40], second[40];
    const auto *digits = reinterpret_cast<const unsigned char *>("5");
    ASSERT_EQ(SEED_CBC_HEX_EncryptEX(first, digits, 1, iv, nullptr), 32);
    ASSERT_EQ(SEED_CBC_HEX_EncryptEX(second, digits, 1, iv, nullptr), 32);
    EXPECT_STRNE(first, second) << "the second call starts from the first call's last block";
    unsigned char check[16] = {}, out[64];
    ASSERT_EQ(_SEED_CBC_HEX_DecryptEX(out, first, 32, check, nullptr), 16);
    ASSERT_EQ(_SEED_CBC_HEX_DecryptEX(out, second, 32, check, nullptr), 16);
    EXPECT_EQ(out[0], '5');
}

TEST(SessionText, SixtyFourBytesAreRefusedAndNothingIsWritten) {
    const Bytes plain(64, 'x');
    for (const Form &form : {kHex, kBase64}) {
        unsigned char iv[16] = {};
        std::vector<char> out(300, '#');
        EXPECT_EQ(form.encrypt(out.data(), plain.data(), 64, iv, nullptr), 1) << form.name;
        EXPECT_EQ(out[0], '\0');
        EXPECT_EQ(out[1], '#');
        // 63 bytes is the limit: four blocks of ciphertext.
        EXPECT_EQ(form.encrypt(out.data(), plain.data(), 63, iv, nullptr), form.encrypt == kHex.encrypt ? 128 : 88);
    }
}

TEST(SessionText, LargestTextsDecrypt) {
    const Bytes plain(63, 'y');
    for (const Form &form : {kHex, kBase64}) {
        unsigned char iv[16] = {};
        char text[200];
        const int n = form.encrypt(text, plain.data(), 63, iv, nullptr);
        unsigned char zero[16] = {}, out[64];
        ASSERT_EQ(form.decrypt(out, text, n, zero, nullptr), 64) << form.name;
        EXPECT_EQ(out[63], 1);
    }
}

// The original exports answer 1 on error, their underscore twins -1.
struct Decrypter {
    DecryptText decrypt;
    int error;
};
const Decrypter kHexDecrypters[] = {{SEED_CBC_HEX_DecryptEX, 1}, {_SEED_CBC_HEX_DecryptEX, -1}};
const Decrypter kBase64Decrypters[] = {{SEED_CBC_Base64_DecryptEX, 1}, {_SEED_CBC_Base64_DecryptEX, -1}};

// A text and what decrypting it gives: the error result (kError), or the decoded byte
// count with that many whole blocks written.
constexpr int kError = -1000;
struct TextCase {
    const char *what;
    std::string text;
    int result;
};

void ExpectDecryptions(const Decrypter (&decrypters)[2], const std::vector<TextCase> &cases) {
    for (const auto &c : cases) {
        for (const Decrypter &d : decrypters) {
            unsigned char iv[16] = {}, out[80];
            std::memset(out, 0xEE, sizeof out);
            const int expected = c.result == kError ? d.error : c.result;
            EXPECT_EQ(d.decrypt(out, c.text.data(), static_cast<int>(c.text.size()), iv, nullptr), expected) << c.what;
            const int written = c.result == kError ? 0 : c.result / 16 * 16;
            EXPECT_EQ(out[written], 0xEE) << c.what << ": nothing written past the whole blocks";
            if (written == 0) { EXPECT_EQ(out[0], 0xEE) << c.what; }
        }
    }
}

TEST(SessionText, HexTextsGiveTheirByteCountOrTheErrorResult) {
    const std::string good = Encrypt(SEED_CBC_HEX_EncryptEX, "4");
    ExpectDecryptions(kHexDecrypters, {
                                          {"empty", "", 0},
                                          {"10 characters", good.substr(0, 10), 5},
                                          {"one block and a half", good + good.substr(0, 16), 24},
                                          {"128 characters", std::string(128, '0'), 64},
                                          {"129 characters", std::string(129, '0'), kError},
                                          {"130 characters", std::string(130, 'A'), kError},
                                      });
}

TEST(SessionText, OddOrStrayHexCharactersStillDecodeWholeBlocks) {
    const std::string good = Encrypt(SEED_CBC_HEX_EncryptEX, "4");
    unsigned char iv[16] = {}, out[64];
    // An odd last character is ignored; what the bytes decrypt to is for the caller to judge.
    EXPECT_EQ(_SEED_CBC_HEX_DecryptEX(out, (good + "F").c_str(), 33, iv, nullptr), 16);
    std::string lower = good;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(_SEED_CBC_HEX_DecryptEX(out, lower.c_str(), 32, iv, nullptr), 16);
    EXPECT_EQ(_SEED_CBC_HEX_DecryptEX(out, std::string(32, 'z').c_str(), 32, iv, nullptr), 16);
}

TEST(SessionText, Base64TextsGiveTheirByteCountOrTheErrorResult) {
    const std::string good = Encrypt(SEED_CBC_Base64_EncryptEX, "4");  // 24 characters
    ExpectDecryptions(kBase64Decrypters, {
                                             {"not a multiple of four", good.substr(0, 23), kError},
                                             {"invalid character", "A*" + good.substr(2), kError},
                                             {"line break inside", good.substr(0, 10) + "\n" + good.substr(10), kError},
                                             // 66 bytes would not fit the 64-byte work area
                                             {"88 characters without pads (66 bytes)", std::string(88, 'A'), kError},
                                             {"92 characters", std::string(92, 'A'), kError},
                                             {"12 bytes", good.substr(0, 16), 12},
                                             {"empty", "", 0},
                                             {"one block", good, 16},
                                         });
}

TEST(SessionText, Base64TrimsBlanksAndLineEnds) {
    const std::string text = "  " + Encrypt(SEED_CBC_Base64_EncryptEX, "8") + "\r\n";
    int result = 0;
    EXPECT_EQ(DecryptCount(_SEED_CBC_Base64_DecryptEX, text, &result), "8");
    // 88 characters of data followed by a line end are within the limit.
    const Bytes plain(63, 'q');
    unsigned char iv[16] = {};
    char longest[100];
    ASSERT_EQ(SEED_CBC_Base64_EncryptEX(longest, plain.data(), 63, iv, nullptr), 88);
    const std::string withEnd = std::string(longest) + "\r\n";
    unsigned char zero[16] = {}, out[64];
    EXPECT_EQ(_SEED_CBC_Base64_DecryptEX(out, withEnd.c_str(), 90, zero, nullptr), 64);
}

TEST(SessionText, MissingPointersAreRefused) {
    unsigned char iv[16] = {}, bytes[64] = {};
    char text[200] = "00";
    for (const Form &form : {kHex, kBase64}) {
        EXPECT_EQ(form.encrypt(nullptr, bytes, 1, iv, nullptr), -101);
        EXPECT_EQ(form.encrypt(text, nullptr, 1, iv, nullptr), -101);
        EXPECT_EQ(form.encrypt(text, bytes, 1, nullptr, nullptr), -101);
        EXPECT_EQ(form.decrypt(nullptr, text, 2, iv, nullptr), -101);
        EXPECT_EQ(form.decrypt(bytes, nullptr, 2, iv, nullptr), -101);
        EXPECT_EQ(form.decrypt(bytes, text, 2, nullptr, nullptr), -101);
    }
}

#ifndef _WIN32
// OpenSSL is the independent peer: its SEED-CBC with PKCS#7 padding under the
// shipped key and a zero IV must give the same ciphertext, in lower case hex.
std::string OpensslSeedCbcHex(const std::string &plain) {
    const std::string command = "printf '%s' '" + plain +
                                "' | openssl enc -seed-cbc -provider legacy -provider default -K " +
                                std::string(kShippedKeyHex) + " -iv 00000000000000000000000000000000 | od -An -v -tx1";
    std::FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    std::string hex;
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        if (std::isxdigit(c)) hex += static_cast<char>(std::toupper(c));
    pclose(pipe);
    return hex;
}

TEST(SessionText, HexEncryptionMatchesOpenssl) {
    for (const std::string &plain :
         std::vector<std::string>{"0", "9", "12", "2147483646", "0123456789abcdef", std::string(63, 'k')}) {
        const std::string expected = OpensslSeedCbcHex(plain);
        ASSERT_FALSE(expected.empty()) << "openssl enc -seed-cbc did not run";
        EXPECT_EQ(Encrypt(SEED_CBC_HEX_EncryptEX, plain), expected) << plain;
    }
}

TEST(SessionText, KeylessCallsFailWithoutTheSetting) {
    for (const std::string_view setting :
         {std::string_view{}, kShippedKey.substr(0, 15), std::string_view("dorvTale hinko ?!")}) {
        korvan::testing::SetKeySettingFile(setting);
        unsigned char iv[16] = {};
        char text[64] = "#";
        EXPECT_EQ(SEED_CBC_HEX_EncryptEX(text, reinterpret_cast<const unsigned char *>("1"), 1, iv, nullptr), 1);
        EXPECT_STREQ(text, "");
        unsigned char out[64];
        EXPECT_EQ(_SEED_CBC_HEX_DecryptEX(out, std::string(32, 'A').c_str(), 32, iv, nullptr), -1);
        EXPECT_EQ(SEED_CBC_HEX_DecryptEX(out, std::string(32, 'A').c_str(), 32, iv, nullptr), 1);
        EXPECT_EQ(SEED_CBC_Base64_DecryptEX(out, std::string(24, 'A').c_str(), 24, iv, nullptr), 1);
        EXPECT_EQ(_SEED_CBC_Base64_DecryptEX(out, std::string(24, 'A').c_str(), 24, iv, nullptr), -1);
        // An explicit key still works.
        const unsigned char key[16] = {};
        EXPECT_EQ(SEED_CBC_HEX_EncryptEX(text, reinterpret_cast<const unsigned char *>("1"), 1, iv, key), 32);
    }
    korvan::testing::SetKeySettingFile(kShippedKey);
    EXPECT_EQ(Encrypt(SEED_CBC_HEX_EncryptEX, "1").size(), 32u);
}
#endif

}  // namespace

namespace {

// No shared state: threads with their own IVs never disturb each other.
TEST(SessionText, ConcurrentCallersKeepTheirOwnChains) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &failures] {
            unsigned char encryptIv[16] = {}, decryptIv[16] = {};
            encryptIv[0] = decryptIv[0] = static_cast<unsigned char>(t);
            for (int i = 0; i < 300; ++i) {
                const std::string count = std::to_string(t * 1000 + i);
                char text[40];
                unsigned char out[64];
                const int n = SEED_CBC_HEX_EncryptEX(text, reinterpret_cast<const unsigned char *>(count.data()),
                                                     static_cast<int>(count.size()), encryptIv, nullptr);
                const int m = _SEED_CBC_HEX_DecryptEX(out, text, n, decryptIv, nullptr);
                if (m != 16 || std::string(reinterpret_cast<char *>(out), 16 - out[15]) != count) ++failures;
            }
        });
    }
    for (auto &thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

}  // namespace
