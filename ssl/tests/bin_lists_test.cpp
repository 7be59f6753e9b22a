#include <gtest/gtest.h>

#include <cstring>

#include "KorvanSSL.h"

namespace {

struct BinDeleter {
    void operator()(BIN *b) const { KVL_SSL_BIN_Free(b); }
};
using BinPtr = std::unique_ptr<BIN, BinDeleter>;
struct ListDeleter {
    void operator()(BLIST *l) const { KVL_SSL_BLIST_Free(l); }
};
using ListPtr = std::unique_ptr<BLIST, ListDeleter>;

const unsigned char kBytes[] = {1, 2, 3, 4, 5};

TEST(Bin, SetCopiesAndZeroLengthHasNoBlock) {
    BinPtr set(KVL_SSL_BIN_Set(5, kBytes));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->len, 5);
    EXPECT_EQ(0, std::memcmp(set->data, kBytes, 5));
    BinPtr empty(KVL_SSL_BIN_Set(0, kBytes));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->len, 0);
    EXPECT_EQ(empty->data, nullptr);
    EXPECT_EQ(KVL_SSL_BIN_Set(-1, kBytes), nullptr);
    EXPECT_EQ(KVL_SSL_BIN_Set(3, nullptr), nullptr);
}

TEST(Bin, CopyOfABinWithoutBytesIsNothing) {
    BinPtr empty(KVL_SSL_BIN_New());
    EXPECT_EQ(KVL_SSL_BIN_Copy(empty.get()), nullptr);
    EXPECT_EQ(KVL_SSL_BIN_Copy(nullptr), nullptr);
    BinPtr source(KVL_SSL_BIN_Set(5, kBytes));
    BinPtr copy(KVL_SSL_BIN_Copy(source.get()));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy->data, source->data);
    EXPECT_EQ(0, std::memcmp(copy->data, kBytes, 5));
}

TEST(Bin, MergeJoinsOrCopiesTheOther) {
    BinPtr a(KVL_SSL_BIN_Set(2, kBytes)), b(KVL_SSL_BIN_Set(3, kBytes + 2));
    BinPtr merged(KVL_SSL_BIN_Merge(a.get(), b.get()));
    ASSERT_TRUE(merged);
    ASSERT_EQ(merged->len, 5);
    EXPECT_EQ(0, std::memcmp(merged->data, kBytes, 5));
    BinPtr onlySecond(KVL_SSL_BIN_Merge(nullptr, b.get()));
    ASSERT_TRUE(onlySecond);
    EXPECT_EQ(onlySecond->len, 3);
    BinPtr e1(KVL_SSL_BIN_Set(0, kBytes)), e2(KVL_SSL_BIN_Set(0, kBytes));
    BinPtr bothEmpty(KVL_SSL_BIN_Merge(e1.get(), e2.get()));
    ASSERT_TRUE(bothEmpty);
    EXPECT_EQ(bothEmpty->len, 0);
}

TEST(Bin, CatGrowsInPlace) {
    BinPtr bin(KVL_SSL_BIN_New());
    EXPECT_EQ(KVL_SSL_BIN_Cat(bin.get(), kBytes, 2), 0);
    EXPECT_EQ(KVL_SSL_BIN_Cat(bin.get(), kBytes + 2, 3), 0);
    ASSERT_EQ(bin->len, 5);
    EXPECT_EQ(0, std::memcmp(bin->data, kBytes, 5));
    EXPECT_EQ(KVL_SSL_BIN_Cat(nullptr, kBytes, 2), -1);
}

TEST(Blist, CopyKeepsAGapWhereANodeHasNoBin) {
    ListPtr list(KVL_SSL_BLIST_New());
    list->bin = KVL_SSL_BIN_Set(1, kBytes);
    list->next = KVL_SSL_BLIST_New();
    list->next->next = KVL_SSL_BLIST_New();
    list->next->next->bin = KVL_SSL_BIN_Set(2, kBytes + 3);
    ListPtr copy(KVL_SSL_BLIST_Copy(list.get()));
    ASSERT_TRUE(copy);
    ASSERT_TRUE(copy->bin);
    EXPECT_EQ(copy->bin->data[0], 1);
    ASSERT_TRUE(copy->next);
    EXPECT_EQ(copy->next->bin, nullptr);
    ASSERT_TRUE(copy->next->next);
    ASSERT_TRUE(copy->next->next->bin);
    EXPECT_EQ(copy->next->next->bin->len, 2);
    EXPECT_EQ(copy->next->next->next, nullptr);
    EXPECT_EQ(KVL_SSL_BLIST_Copy(nullptr), nullptr);
}

}  // namespace
