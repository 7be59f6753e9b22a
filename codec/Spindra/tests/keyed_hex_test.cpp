// The hex form of the keyed encryption under the shipped settings: a known answer (SEED-CBC
// from python-cryptography under the first 16 bytes of SHA-256 of the passphrase, with
// the key text as IV), lengths for a NULL buffer, and failures reported to the log hook.
#include "KorvanIO.h"
#include "Spindra.h"
#include "hex_settings_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using namespace korvan::spindra::testing;

const std::string kPlain = "hello, hex form";
const std::string kCipherHex = "8C7A4DFF3DCC787EF983C87E139573EC";

const unsigned char *Bytes(const std::string &s) {
    return reinterpret_cast<const unsigned char *>(s.data());
}

// Collects what the library reports while it lives.
class ReportLog {
public:
    ReportLog() { previous_ = KVL_SetLogHook(&Record); }
    ~ReportLog() {
        KVL_SetLogHook(previous_);
        Messages().clear();
    }
    static std::vector<std::string> &Messages() {
        static std::vector<std::string> messages;
        return messages;
    }

private:
    static void Record(const char *message, int code, const char *, const char *, int) {
        EXPECT_EQ(code, 3);
        Messages().push_back(message);
    }
    KVL_LogHook previous_;
};

TEST(KeyedHex, EncryptionKnownAnswerAndItsLength) {
    EXPECT_EQ(BNKW_Encryption_Hex(nullptr, Bytes(kPlain), int(kPlain.size())), int(kCipherHex.size()));
    std::string out(kCipherHex.size() + 1, '\0');
    ASSERT_EQ(BNKW_Encryption_Hex(out.data(), Bytes(kPlain), int(kPlain.size())), 0);
    EXPECT_EQ(out, kCipherHex + '\0') << "the text is copied without a terminating zero";
}

TEST(KeyedHex, DecryptionGivesLengthThenPlaintext) {
    EXPECT_EQ(BNKW_Decryption_Hex(nullptr, kCipherHex.data(), int(kCipherHex.size())), int(kPlain.size()));
    std::string out(kPlain.size() + 1, '\0');
    ASSERT_EQ(
        BNKW_Decryption_Hex(reinterpret_cast<unsigned char *>(out.data()), kCipherHex.data(), int(kCipherHex.size())),
        0);
    EXPECT_EQ(out, kPlain + '\0');
    std::string lower = kCipherHex;
    for (char &c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(BNKW_Decryption_Hex(nullptr, lower.data(), int(lower.size())), int(kPlain.size()));
}

TEST(KeyedHex, RoundTripsAnyLengthTheEmptyTextIncluded) {
    for (size_t length : {0, 1, 15, 16, 17, 200}) {
        const std::string plain(length, char('A' + length % 26));
        const int textLength = BNKW_Encryption_Hex(nullptr, Bytes(plain), int(length));
        ASSERT_EQ(textLength, int(32 * (length / 16 + 1))) << length;
        std::string text(size_t(textLength), '\0');
        ASSERT_EQ(BNKW_Encryption_Hex(text.data(), Bytes(plain), int(length)), 0);
        ASSERT_EQ(BNKW_Decryption_Hex(nullptr, text.data(), textLength), int(length));
        std::string back(length, '\0');
        ASSERT_EQ(BNKW_Decryption_Hex(reinterpret_cast<unsigned char *>(back.data()), text.data(), textLength), 0);
        EXPECT_EQ(back, plain);
    }
}

TEST(KeyedHex, FailuresAreReportedAndGiveMinusOne) {
    const ReportLog log;
    unsigned char out[64];
    EXPECT_EQ(BNKW_Encryption_Hex(nullptr, nullptr, 4), -1);
    EXPECT_EQ(BNKW_Decryption_Hex(out, nullptr, 4), -1);
    EXPECT_EQ(BNKW_Decryption_Hex(out, "0G", 2), -1);
    EXPECT_EQ(BNKW_Decryption_Hex(out, "ABC", 3), -1);
    // Whole blocks that do not decrypt to valid padding.
    const std::string damaged = "00" + kCipherHex.substr(2);
    EXPECT_EQ(BNKW_Decryption_Hex(out, damaged.data(), int(damaged.size())), -1);
    const std::vector<std::string> want = {"[BNKW_Encryption_Hex] input null", "[BNKW_Decryption_Hex] input null",
                                           "[BNKW_Decryption_Hex] fail in hex decoding",
                                           "[BNKW_Decryption_Hex] fail in hex decoding",
                                           "[BNKW_Decryption_Hex] fail to decrypt[3204]"};
    EXPECT_EQ(ReportLog::Messages(), want);
}

#ifndef _WIN32
// Without a well-formed key text setting both directions refuse, with nothing written.
TEST(KeyedHex, AbsentOrMalformedSettingGivesMinusOne) {
    for (const std::string &setting : {std::string(), std::string("fifteen chars!!"), std::string(17, 'k')}) {
        SetKeyTextSetting(setting);
        char text[64] = {};
        EXPECT_EQ(BNKW_Encryption_Hex(text, Bytes(kPlain), int(kPlain.size())), -1) << setting;
        EXPECT_EQ(text[0], '\0');
        EXPECT_EQ(BNKW_Decryption_Hex(nullptr, kCipherHex.data(), int(kCipherHex.size())), -1) << setting;
    }
    SetKeyTextSetting(kShippedKeyText);
    EXPECT_EQ(BNKW_Decryption_Hex(nullptr, kCipherHex.data(), int(kCipherHex.size())), int(kPlain.size()));
}
#endif

}  // namespace
