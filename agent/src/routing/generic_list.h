// A doubly linked list of untyped data pointers between two sentinel nodes, with its
// operations carried in the list header. The list owns its nodes, never their data:
// callers release the data of every node before list_destroy, and the header after it.
// No lock of its own; each user guards its list.
#pragma once

#include <cstddef>

struct ListNode {
    void *data;
    ListNode *prev;
    ListNode *next;
};

struct List {
    ListNode *head;  // its prev is itself, its next the first node (or the tail)
    ListNode *tail;  // its next is itself, its prev the last node (or the head)
    ListNode *(*list_insert_before)(void *data, ListNode *node);
    ListNode *(*list_insert_after)(void *data, ListNode *node);
    int (*list_unlink)(ListNode **node);
    ListNode *(*list_find)(List *list, ListNode *node);
    void (*list_destroy)(List *list);
    int (*list_count)(List *list);
    ListNode *(*list_first)(List *list);
};

// A new empty list; nullptr when memory runs out.
List *list_create();
// A new node holding data just before (after) node; nullptr when node is missing or
// memory runs out. Before the tail sentinel appends.
ListNode *list_insert_before(void *data, ListNode *node);
ListNode *list_insert_after(void *data, ListNode *node);
// Unlinks *node, releases it (not its data) and clears *node: 0, or -1 when there is none.
int list_unlink(ListNode **node);
// node when it lies between the list's sentinels, else nullptr.
ListNode *list_find(List *list, ListNode *node);
// Releases every node and both sentinels (not the data, not the header).
void list_destroy(List *list);
int list_count(List *list);
// The first node when there is one and its data is set, else nullptr.
ListNode *list_first(List *list);

// The data pointers of a list as T*, in list order, for range-for walks.
template <typename T>
class ListItems {
public:
    explicit ListItems(const List *list) : list_(list) {}
    class iterator {
    public:
        explicit iterator(const ListNode *node) : node_(node) {}
        T *operator*() const { return static_cast<T *>(node_->data); }
        iterator &operator++() {
            node_ = node_->next;
            return *this;
        }
        bool operator!=(const iterator &other) const { return node_ != other.node_; }

    private:
        const ListNode *node_;
    };
    iterator begin() const { return iterator(list_ && list_->head ? list_->head->next : nullptr); }
    iterator end() const { return iterator(list_ ? list_->tail : nullptr); }

private:
    const List *list_;
};
