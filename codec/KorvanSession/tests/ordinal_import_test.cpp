// Plays both peers of the critical-count header as the deliverables do: the
// agent's side calls _SEED_CBC_HEX_DecryptEX through an import bound to
// ordinal 6 (cdecl), the web-service client's side loads the library and finds
// SEED_CBC_HEX_EncryptEX by name.
#include "KorvanSession.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

namespace {

using EncryptText = int(__cdecl *)(char *, const unsigned char *, int, unsigned char *, const unsigned char *);

class OrdinalImport : public ::testing::Test {
protected:
    void SetUp() override {
        library = LoadLibraryA("KorvanSession.dll");
        ASSERT_NE(library, nullptr);
        encrypt =
            reinterpret_cast<EncryptText>(reinterpret_cast<void *>(GetProcAddress(library, "SEED_CBC_HEX_EncryptEX")));
        ASSERT_NE(encrypt, nullptr);
    }
    void TearDown() override { FreeLibrary(library); }

    std::string Header(const std::string &count) {
        unsigned char iv[16] = {};
        char out[4096] = {};
        encrypt(out, reinterpret_cast<const unsigned char *>(count.data()), static_cast<int>(count.size()), iv,
                nullptr);
        return out;
    }

    HMODULE library = nullptr;
    EncryptText encrypt = nullptr;
};

TEST_F(OrdinalImport, OrdinalSixIsTheUnderscoreName) {
    EXPECT_EQ(GetProcAddress(library, MAKEINTRESOURCEA(6)), GetProcAddress(library, "_SEED_CBC_HEX_DecryptEX"));
    EXPECT_EQ(GetProcAddress(library, "__SEED_CBC_HEX_DecryptEX"), nullptr);
}

TEST_F(OrdinalImport, CountCrossesFromClientToAgent) {
    for (const std::string count : {"0", "9", "2147483646"}) {
        const std::string header = Header(count);
        ASSERT_EQ(header.size(), 32u);
        unsigned char iv[16] = {}, out[64] = {};
        const int n = _SEED_CBC_HEX_DecryptEX(out, header.c_str(), static_cast<int>(header.size()), iv, nullptr);
        ASSERT_EQ(n, 16);
        const int pad = out[n - 1];
        EXPECT_EQ(std::string(reinterpret_cast<char *>(out), n - pad), count);
    }
}

TEST_F(OrdinalImport, OverlongHeadersAreErrorsAndPartialBlocksAreLeftUndecrypted) {
    const std::string good = Header("5");
    struct Case {
        std::string text;
        int result;
    };
    for (const Case &c : {Case{std::string(), 0}, Case{good.substr(0, 10), 5}, Case{std::string(130, 'A'), -1},
                          Case{good + good.substr(0, 8), 20}}) {
        unsigned char iv[16] = {}, out[64];
        std::memset(out, 0xEE, sizeof out);
        EXPECT_EQ(_SEED_CBC_HEX_DecryptEX(out, c.text.c_str(), static_cast<int>(c.text.size()), iv, nullptr), c.result)
            << c.text.size();
        EXPECT_EQ(out[c.result < 16 ? 0 : 16], 0xEE) << c.text.size() << ": only whole blocks are written";
    }
}

}  // namespace
