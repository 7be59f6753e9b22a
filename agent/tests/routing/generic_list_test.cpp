#include "generic_list.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::string> Walk(const List *list) {
    std::vector<std::string> seen;
    for (const char *text : ListItems<const char>(list)) seen.emplace_back(text);
    return seen;
}

class GenericList : public testing::Test {
protected:
    void SetUp() override { list = list_create(); }
    void TearDown() override {
        list_destroy(list);
        delete list;
    }
    List *list = nullptr;
    char a[2] = "a", b[2] = "b", c[2] = "c", d[2] = "d";
};

TEST_F(GenericList, NewListIsEmptyWithLinkedSentinels) {
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->head->prev, list->head);
    EXPECT_EQ(list->head->next, list->tail);
    EXPECT_EQ(list->tail->prev, list->head);
    EXPECT_EQ(list->tail->next, list->tail);
    EXPECT_EQ(list_count(list), 0);
    EXPECT_EQ(list_first(list), nullptr);
    ListNode stray{a, nullptr, nullptr};
    EXPECT_EQ(list_find(list, &stray), nullptr);
    EXPECT_EQ(list_find(list, list->head), nullptr);
    EXPECT_EQ(list_find(list, list->tail), nullptr);
}

TEST_F(GenericList, OperationTableNamesTheFunctions) {
    EXPECT_EQ(list->list_insert_before, &list_insert_before);
    EXPECT_EQ(list->list_insert_after, &list_insert_after);
    EXPECT_EQ(list->list_unlink, &list_unlink);
    EXPECT_EQ(list->list_find, &list_find);
    EXPECT_EQ(list->list_destroy, &list_destroy);
    EXPECT_EQ(list->list_count, &list_count);
    EXPECT_EQ(list->list_first, &list_first);
}

// Each row: the operations applied in turn, and the walk order after them.
struct Step {
    enum Kind { AppendBeforeTail, AfterHead, BeforeNode, AfterNode, UnlinkNode } kind;
    int data;  // index into a, b, c, d
    int node;  // index of an earlier step's node, for the node operations
};

struct ListCase {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> walk;
};

TEST_F(GenericList, InsertionsAndUnlinksGiveTheirWalkOrder) {
    const std::vector<ListCase> cases = {
        {"appends",
         {{Step::AppendBeforeTail, 0, 0}, {Step::AppendBeforeTail, 1, 0}, {Step::AppendBeforeTail, 2, 0}},
         {"a", "b", "c"}},
        {"after the head goes first",
         {{Step::AppendBeforeTail, 0, 0}, {Step::AppendBeforeTail, 1, 0}, {Step::AfterHead, 2, 0}},
         {"c", "a", "b"}},
        {"beside a node",
         {{Step::AppendBeforeTail, 0, 0},
          {Step::AppendBeforeTail, 2, 0},
          {Step::BeforeNode, 1, 1},
          {Step::AfterNode, 3, 1}},
         {"a", "b", "c", "d"}},
        {"unlink the middle",
         {{Step::AppendBeforeTail, 0, 0},
          {Step::AppendBeforeTail, 1, 0},
          {Step::AppendBeforeTail, 2, 0},
          {Step::UnlinkNode, 0, 1}},
         {"a", "c"}},
    };
    char *data[] = {a, b, c, d};
    for (const ListCase &row : cases) {
        List *l = list_create();
        std::vector<ListNode *> nodes;
        for (const Step &step : row.steps) {
            switch (step.kind) {
            case Step::AppendBeforeTail:
                nodes.push_back(list_insert_before(data[step.data], l->tail));
                break;
            case Step::AfterHead:
                nodes.push_back(list_insert_after(data[step.data], l->head));
                break;
            case Step::BeforeNode:
                nodes.push_back(list_insert_before(data[step.data], nodes[step.node]));
                break;
            case Step::AfterNode:
                nodes.push_back(list_insert_after(data[step.data], nodes[step.node]));
                break;
            case Step::UnlinkNode: {
                ListNode *gone = nodes[step.node];
                EXPECT_EQ(list_unlink(&gone), 0) << row.name;
                EXPECT_EQ(gone, nullptr) << row.name;
                EXPECT_EQ(list_unlink(&gone), -1) << row.name;
                nodes[step.node] = nullptr;
                nodes.push_back(nullptr);
                break;
            }
            }
        }
        EXPECT_EQ(Walk(l), row.walk) << row.name;
        EXPECT_EQ(list_count(l), static_cast<int>(row.walk.size())) << row.name;
        ASSERT_NE(list_first(l), nullptr) << row.name;
        EXPECT_EQ(static_cast<const char *>(list_first(l)->data), row.walk.front()) << row.name;
        for (ListNode *node : nodes) {
            if (node) { EXPECT_EQ(list_find(l, node), node) << row.name; }
        }
        list_destroy(l);
        EXPECT_EQ(l->head, nullptr);
        EXPECT_EQ(l->tail, nullptr);
        delete l;
    }
}

TEST_F(GenericList, MissingNodesAndSentinelEndsAreRefused) {
    EXPECT_EQ(list_insert_before(a, nullptr), nullptr);
    EXPECT_EQ(list_insert_after(a, nullptr), nullptr);
    EXPECT_EQ(list_insert_before(a, list->head), nullptr);
    EXPECT_EQ(list_insert_after(a, list->tail), nullptr);
    EXPECT_EQ(list_unlink(nullptr), -1);
    EXPECT_EQ(list_find(list, nullptr), nullptr);
    EXPECT_EQ(list_count(list), 0);
}

TEST_F(GenericList, FirstNodeWithoutDataIsNone) {
    list_insert_before(nullptr, list->tail);
    EXPECT_EQ(list_count(list), 1);
    EXPECT_EQ(list_first(list), nullptr);
}

TEST_F(GenericList, DestroyLeavesTheDataAndAcceptsASecondCall) {
    std::string kept = "kept";
    list_insert_before(&kept, list->tail);
    list_destroy(list);
    EXPECT_EQ(kept, "kept");
    EXPECT_EQ(list_count(list), 0);
    EXPECT_EQ(list_find(list, nullptr), nullptr);
    list_destroy(list);  // no sentinels: nothing to do
}

}  // namespace
