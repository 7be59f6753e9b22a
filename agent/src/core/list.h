// Doubly linked list of untyped data pointers between two sentinel nodes.
// The list owns its nodes and sentinels, never the data they point at; the
// caller releases the data of every node, then list_destroy, then the header.
// No lock of its own: each user guards its list.
#pragma once

struct ListNode {
    void *data;
    ListNode *prev;
    ListNode *next;
};

struct List {
    ListNode *head;  // head->prev == head; head->next is the first node or the tail
    ListNode *tail;  // tail->next == tail; tail->prev is the last node or the head
    ListNode *(*list_insert_before)(void *data, ListNode *node);
    ListNode *(*list_insert_after)(void *data, ListNode *node);
    int (*list_unlink)(ListNode **node);
    ListNode *(*list_find)(List *list, ListNode *node);
    void (*list_destroy)(List *list);
    int (*list_count)(List *list);
    ListNode *(*list_first)(List *list);
};

// A new empty list (release it with list_destroy, then delete); nullptr when memory runs out.
List *list_create();
// A new node holding data just before node; nullptr when node is missing or memory runs out.
// With the tail sentinel it appends.
ListNode *list_insert_before(void *data, ListNode *node);
// A new node holding data just after node; nullptr when node is missing or memory runs out.
ListNode *list_insert_after(void *data, ListNode *node);
// Unlinks and releases *node (not its data) and clears the reference; -1 when it holds no node.
int list_unlink(ListNode **node);
// node when it lies between the sentinels, else nullptr.
ListNode *list_find(List *list, ListNode *node);
// Releases every node and both sentinels (not the data, not the header).
void list_destroy(List *list);
// Number of nodes between the sentinels.
int list_count(List *list);
// The first node when the list is not empty and its data is set, else nullptr.
ListNode *list_first(List *list);
