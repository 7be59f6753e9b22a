#include "list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ListDeleter {
    void operator()(List *list) const {
        list_destroy(list);
        delete list;
    }
};
using OwnedList = std::unique_ptr<List, ListDeleter>;

OwnedList new_list() {
    OwnedList list(list_create());
    EXPECT_NE(list, nullptr);
    return list;
}

std::vector<void *> walk(const List &list) {
    std::vector<void *> data;
    for (ListNode *at = list.head->next; at != list.tail; at = at->next) data.push_back(at->data);
    return data;
}

int a = 1, b = 2, c = 3;

TEST(List, NewListIsEmptyWithLinkedSentinels) {
    OwnedList list = new_list();
    EXPECT_EQ(list_count(list.get()), 0);
    EXPECT_EQ(list_first(list.get()), nullptr);
    EXPECT_EQ(list->head->prev, list->head);
    EXPECT_EQ(list->head->next, list->tail);
    EXPECT_EQ(list->tail->prev, list->head);
    EXPECT_EQ(list->tail->next, list->tail);
    EXPECT_EQ(list_find(list.get(), list->head), nullptr);
    EXPECT_EQ(list_find(list.get(), list->tail), nullptr);
}

TEST(List, OperationTableCallsTheFreeFunctions) {
    OwnedList list = new_list();
    EXPECT_EQ(list->list_insert_before, &list_insert_before);
    EXPECT_EQ(list->list_insert_after, &list_insert_after);
    EXPECT_EQ(list->list_unlink, &list_unlink);
    EXPECT_EQ(list->list_find, &list_find);
    EXPECT_EQ(list->list_destroy, &list_destroy);
    EXPECT_EQ(list->list_count, &list_count);
    EXPECT_EQ(list->list_first, &list_first);
    ListNode *node = list->list_insert_before(&a, list->tail);
    EXPECT_EQ(list->list_first(list.get()), node);
    EXPECT_EQ(list->list_count(list.get()), 1);
}

TEST(List, AppendingBeforeTheTailKeepsOrderAndAfterTheHeadPutsFirst) {
    OwnedList list = new_list();
    ASSERT_NE(list_insert_before(&a, list->tail), nullptr);
    ASSERT_NE(list_insert_before(&b, list->tail), nullptr);
    ASSERT_NE(list_insert_before(&c, list->tail), nullptr);
    EXPECT_EQ(walk(*list), (std::vector<void *>{&a, &b, &c}));

    int first = 0;
    ListNode *node = list_insert_after(&first, list->head);
    EXPECT_EQ(list_first(list.get()), node);
    EXPECT_EQ(walk(*list), (std::vector<void *>{&first, &a, &b, &c}));
    EXPECT_EQ(list_count(list.get()), 4);
    EXPECT_EQ(list->tail->prev->data, &c);
}

TEST(List, UnlinkReleasesTheNodeAndClearsTheReference) {
    OwnedList list = new_list();
    list_insert_before(&a, list->tail);
    ListNode *middle = list_insert_before(&b, list->tail);
    list_insert_before(&c, list->tail);

    EXPECT_EQ(list_unlink(&middle), 0);
    EXPECT_EQ(middle, nullptr);
    EXPECT_EQ(walk(*list), (std::vector<void *>{&a, &c}));
    EXPECT_EQ(list_unlink(&middle), -1);
    EXPECT_EQ(list_unlink(nullptr), -1);
}

TEST(List, SentinelsCannotBeUnlinkedOrPassed) {
    OwnedList list = new_list();
    ListNode *head = list->head;
    ListNode *tail = list->tail;
    EXPECT_EQ(list_unlink(&head), -1);
    EXPECT_EQ(list_unlink(&tail), -1);
    EXPECT_EQ(list_insert_before(&a, list->head), nullptr);
    EXPECT_EQ(list_insert_after(&a, list->tail), nullptr);
    EXPECT_EQ(list_insert_before(&a, nullptr), nullptr);
    EXPECT_EQ(list_insert_after(&a, nullptr), nullptr);
    EXPECT_EQ(list_count(list.get()), 0);
}

TEST(List, FindAnswersOnlyForMembers) {
    OwnedList list = new_list();
    OwnedList other = new_list();
    ListNode *mine = list_insert_before(&a, list->tail);
    ListNode *theirs = list_insert_before(&b, other->tail);
    EXPECT_EQ(list_find(list.get(), mine), mine);
    EXPECT_EQ(list_find(list.get(), theirs), nullptr);
    EXPECT_EQ(list_find(list.get(), nullptr), nullptr);
    EXPECT_EQ(list_find(nullptr, mine), nullptr);
}

TEST(List, FirstIsNothingWhenTheFirstNodeHoldsNoData) {
    OwnedList list = new_list();
    list_insert_before(nullptr, list->tail);
    list_insert_before(&a, list->tail);
    EXPECT_EQ(list_first(list.get()), nullptr);
    EXPECT_EQ(list_count(list.get()), 2);
}

TEST(List, DestroyLeavesTheDataAndClearsTheSentinels) {
    List *list = list_create();
    ASSERT_NE(list, nullptr);
    auto owned = std::make_unique<int>(42);
    list_insert_before(owned.get(), list->tail);
    list_insert_before(owned.get(), list->tail);
    list_destroy(list);
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(*owned, 42);
    // A destroyed list is empty and may be destroyed again.
    EXPECT_EQ(list_count(list), 0);
    EXPECT_EQ(list_first(list), nullptr);
    list_destroy(list);
    delete list;
}

}  // namespace
