#include "critical_id.h"

#include <gtest/gtest.h>

#include <string>

#include "KorvanSession.h"
#include "routing_test_support.h"
#include "test_key_setting.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using korvan::testing::kShippedKey;

// One block of ciphertext whose plaintext is exactly the 16 given bytes.
std::string RawBlock(std::string_view plain) {
    unsigned char key[16], iv[16] = {}, out[64] = {};
    std::copy(kShippedKey.begin(), kShippedKey.end(), key);
#ifdef _WIN32
    using EncryptRaw =
        int(__cdecl *)(unsigned char *, const unsigned char *, int, unsigned char *, const unsigned char *);
    HMODULE library = LoadLibraryA("KorvanSession.dll");
    auto encrypt = reinterpret_cast<EncryptRaw>(reinterpret_cast<void *>(GetProcAddress(library, "SEED_CBC_Encrypt")));
    encrypt(out, reinterpret_cast<const unsigned char *>(plain.data()), 16, iv, key);
    FreeLibrary(library);
#else
    SEED_CBC_Encrypt(out, reinterpret_cast<const unsigned char *>(plain.data()), 16, iv, key);
#endif
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    for (int i = 0; i < 16; ++i) {
        hex += kDigits[out[i] >> 4];
        hex += kDigits[out[i] & 15];
    }
    return hex;
}

TEST(CriticalId, CountRoundTripsFromTheClient) {
    for (std::string_view count : {"0", "9", "2147483646", "123456789012345"}) {
        std::string header = CriticalIdHeader(count);
        if (count.size() > 10) {
            EXPECT_EQ(DecryptCriticalCount(header), std::nullopt) << "beyond 32 bits";
            continue;
        }
        EXPECT_EQ(DecryptCriticalCount(header), std::stoi(std::string(count)));
        EXPECT_EQ(DecryptCriticalCount(header + "\r\n"), std::stoi(std::string(count))) << "line end";
    }
}

TEST(CriticalId, LongestCountFillsFourBlocks) {
    std::string header = CriticalIdHeader(std::string(54, '0') + "7");
    ASSERT_EQ(header.size(), 128u);
    EXPECT_EQ(DecryptCriticalCount(header), 7);
}

TEST(CriticalId, HostileValuesGiveNoCount) {
    const std::string good = CriticalIdHeader("5");
    std::string lower = good;
    for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string nonHex = good;
    nonHex[3] = 'G';
    const std::string hostile[] = {"",
                                   good.substr(0, 10),
                                   good.substr(0, 31),
                                   good + good.substr(0, 8),
                                   std::string(130, 'A'),
                                   CriticalIdHeader(std::string(60, '1')),
                                   lower,
                                   nonHex,
                                   RawBlock(std::string(15, '1') + '\0'),
                                   RawBlock(std::string(15, '1') + '\xC8'),
                                   RawBlock(std::string(13, '1') + "\x03\x03\x02"),
                                   RawBlock(std::string(16, '\x11'))};
    for (const std::string &value : hostile) EXPECT_EQ(DecryptCriticalCount(value), std::nullopt) << value;
}

TEST(CriticalId, WellPaddedTextThatIsNoNumberReadsAsZero) {
    EXPECT_EQ(DecryptCriticalCount(RawBlock(std::string("abc") + std::string(13, '\x0D'))), 0);
    EXPECT_EQ(DecryptCriticalCount(RawBlock(std::string(16, '\x10'))), 0);
}

}  // namespace

#ifndef _WIN32
namespace {

// A malformed or missing key setting makes keyless calls fail: no count.
TEST(CriticalId, MalformedOrMissingKeySettingGivesNoCount) {
    const std::string header = CriticalIdHeader("5");
    korvan::testing::SetKeySettingFile("short");
    EXPECT_EQ(DecryptCriticalCount(header), std::nullopt);
    korvan::testing::SetKeySettingFile("");
    EXPECT_EQ(DecryptCriticalCount(header), std::nullopt);
    korvan::testing::SetKeySettingFile(kShippedKey);
    EXPECT_EQ(DecryptCriticalCount(header), 5);
}

}  // namespace
#endif
