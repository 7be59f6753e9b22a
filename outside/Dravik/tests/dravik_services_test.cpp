// Dravik's random bytes and hexadecimal texts.
#include <set>

#include "Dravik.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

TEST(DravikRandom, GivesExactlyTheCountOfFreshBytes) {
    std::set<Blob> seen;
    for (int count : {0, 1, 32, 48, 4096}) {
        BIN out{0, nullptr};
        ASSERT_EQ(KVL_Random(&out, count), 0);
        ASSERT_EQ(out.len, count);
        ASSERT_NE(out.data, nullptr);
        if (count >= 32) EXPECT_TRUE(seen.insert(Blob(out.data, out.data + 32)).second);
        KVL_MemFree(out.data);
    }
    EXPECT_EQ(KVL_Random(nullptr, 8), KVL_RANDOM_ERR_ARGUMENT);
    BIN out{0, nullptr};
    EXPECT_EQ(KVL_Random(&out, -1), KVL_RANDOM_ERR_ARGUMENT);
    EXPECT_EQ(out.data, nullptr);
}

TEST(DravikHex, TextsAreUpperCaseHex) {
    const unsigned char bytes[] = {0x00, 0x1F, 0xA0, 0xFF};
    char *text = nullptr;
    ASSERT_EQ(bin2str(bytes, 4, &text), 0);
    EXPECT_STREQ(text, "001FA0FF");
    KVL_MemFree(text);
    ASSERT_EQ(bin2str(bytes, 0, &text), 0);
    EXPECT_STREQ(text, "");
    KVL_MemFree(text);
    EXPECT_NE(bin2str(nullptr, 4, &text), 0);
}

}  // namespace
