// Ownership of DATA and DATALIST: every record made here is freed here, and
// the sanitizer build reports any leak or double free.
#include "Spindra.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Bytes(const DATA *d) {
    return std::string(reinterpret_cast<const char *>(d->bytes), d->length);
}

DATA *Make(const std::string &text) {
    return BNSSL_New_Data(static_cast<int>(text.size()), reinterpret_cast<const unsigned char *>(text.data()));
}

TEST(Data, NewCopiesTheBytes) {
    unsigned char source[] = {1, 2, 3};
    DATA *d = BNSSL_New_Data(3, source);
    ASSERT_NE(d, nullptr);
    source[0] = 9;
    EXPECT_EQ(d->length, 3);
    EXPECT_EQ(d->bytes[0], 1);
    EXPECT_EQ(BNSSL_Free_Data(d), 1);
}

TEST(Data, NothingToHoldGivesNull) {
    const unsigned char byte = 1;
    EXPECT_EQ(BNSSL_New_Data(0, &byte), nullptr);
    EXPECT_EQ(BNSSL_New_Data(-1, &byte), nullptr);
    EXPECT_EQ(BNSSL_New_Data(1, nullptr), nullptr);
    EXPECT_EQ(BNSSL_Duplicate_Data(nullptr), nullptr);
    DATA empty = {0, nullptr};
    EXPECT_EQ(BNSSL_Duplicate_Data(&empty), nullptr);
    EXPECT_EQ(BNSSL_Merge_Data(nullptr, nullptr), nullptr);
    EXPECT_EQ(BNSSL_Free_Data(nullptr), 1);
    EXPECT_EQ(BNSSL_Free_DataList(nullptr), 1);
}

TEST(Data, DuplicateIsIndependent) {
    DATA *a = Make("abc");
    DATA *b = BNSSL_Duplicate_Data(a);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->bytes, b->bytes);
    BNSSL_Free_Data(a);
    EXPECT_EQ(Bytes(b), "abc");
    BNSSL_Free_Data(b);
}

TEST(Data, MergeJoinsOrDuplicates) {
    DATA *a = Make("head");
    DATA *b = Make("tail");
    struct Case {
        const DATA *first, *second;
        const char *expected;
    } cases[] = {{a, b, "headtail"}, {nullptr, b, "tail"}, {a, nullptr, "head"}};
    for (const auto &c : cases) {
        DATA *merged = BNSSL_Merge_Data(c.first, c.second);
        ASSERT_NE(merged, nullptr);
        EXPECT_EQ(Bytes(merged), c.expected);
        EXPECT_NE(merged, a);
        EXPECT_NE(merged, b);
        BNSSL_Free_Data(merged);
    }
    DATA empty = {0, nullptr};
    DATA *merged = BNSSL_Merge_Data(&empty, b);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Bytes(merged), "tail");
    BNSSL_Free_Data(merged);
    BNSSL_Free_Data(a);
    BNSSL_Free_Data(b);
}

TEST(DataList, NodeTakesOwnershipAndFreeReleasesTheChain) {
    DATALIST *head = BNSSL_New_DataList(Make("one"));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, nullptr);
    head->next = BNSSL_New_DataList(Make("two"));
    head->next->next = BNSSL_New_DataList(nullptr);
    EXPECT_EQ(BNSSL_Free_DataList(head), 1);  // the leak checker sees all three nodes go
}

TEST(DataList, CopyIsDeep) {
    DATALIST *head = BNSSL_New_DataList(Make("one"));
    head->next = BNSSL_New_DataList(Make("two"));
    DATALIST *copy = BNSSL_Copy_DataList(head);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->next, nullptr);
    EXPECT_EQ(copy->next->next, nullptr);
    EXPECT_NE(copy->data, head->data);
    BNSSL_Free_DataList(head);
    EXPECT_EQ(Bytes(copy->data), "one");
    EXPECT_EQ(Bytes(copy->next->data), "two");
    BNSSL_Free_DataList(copy);
}

TEST(DataList, CopyEndsBeforeTheFirstNodeWithoutData) {
    DATALIST *head = BNSSL_New_DataList(Make("one"));
    head->next = BNSSL_New_DataList(nullptr);
    head->next->next = BNSSL_New_DataList(Make("three"));
    DATALIST *copy = BNSSL_Copy_DataList(head);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->next, nullptr);
    EXPECT_EQ(Bytes(copy->data), "one");
    BNSSL_Free_DataList(copy);

    EXPECT_EQ(BNSSL_Copy_DataList(head->next), nullptr) << "a first node without data copies to nothing";
    EXPECT_EQ(BNSSL_Copy_DataList(nullptr), nullptr);
    BNSSL_Free_DataList(head);
}

TEST(DataList, LongListsCopyAndFreeWithoutRecursion) {
    DATALIST *head = nullptr;
    for (int i = 0; i < 200000; ++i) {
        DATALIST *node = BNSSL_New_DataList(Make("x"));
        node->next = head;
        head = node;
    }
    DATALIST *copy = BNSSL_Copy_DataList(head);
    int count = 0;
    for (DATALIST *n = copy; n != nullptr; n = n->next) ++count;
    EXPECT_EQ(count, 200000);
    BNSSL_Free_DataList(head);
    BNSSL_Free_DataList(copy);
}

}  // namespace
