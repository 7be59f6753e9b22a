#include "generic_list.h"

#include <new>

namespace {

ListNode *NewNode(void *data) {
    return new (std::nothrow) ListNode{data, nullptr, nullptr};
}

}  // namespace

List *list_create() {
    List *list = new (std::nothrow) List{};
    if (!list) return nullptr;
    list->head = NewNode(nullptr);
    list->tail = NewNode(nullptr);
    if (!list->head || !list->tail) {
        delete list->head;
        delete list->tail;
        delete list;
        return nullptr;
    }
    list->head->prev = list->head;
    list->head->next = list->tail;
    list->tail->prev = list->head;
    list->tail->next = list->tail;
    list->list_insert_before = list_insert_before;
    list->list_insert_after = list_insert_after;
    list->list_unlink = list_unlink;
    list->list_find = list_find;
    list->list_destroy = list_destroy;
    list->list_count = list_count;
    list->list_first = list_first;
    return list;
}

ListNode *list_insert_before(void *data, ListNode *node) {
    // The head sentinel has nothing before it.
    if (!node || node->prev == node) return nullptr;
    ListNode *added = NewNode(data);
    if (!added) return nullptr;
    added->prev = node->prev;
    added->next = node;
    node->prev->next = added;
    node->prev = added;
    return added;
}

ListNode *list_insert_after(void *data, ListNode *node) {
    // The tail sentinel has nothing after it.
    if (!node || node->next == node) return nullptr;
    ListNode *added = NewNode(data);
    if (!added) return nullptr;
    added->next = node->next;
    added->prev = node;
    node->next->prev = added;
    node->next = added;
    return added;
}

int list_unlink(ListNode **node) {
    if (!node || !*node) return -1;
    ListNode *gone = *node;
    // A sentinel is never unlinked: it would leave the list without its end.
    if (gone->prev == gone || gone->next == gone) return -1;
    gone->prev->next = gone->next;
    gone->next->prev = gone->prev;
    delete gone;
    *node = nullptr;
    return 0;
}

ListNode *list_find(List *list, ListNode *node) {
    if (!list || !list->head || !list->tail || !node) return nullptr;
    for (ListNode *at = list->head->next; at != list->tail; at = at->next)
        if (at == node) return node;
    return nullptr;
}

void list_destroy(List *list) {
    if (!list || !list->head || !list->tail) return;
    for (ListNode *at = list->head->next; at != list->tail;) {
        ListNode *next = at->next;
        delete at;
        at = next;
    }
    delete list->head;
    delete list->tail;
    list->head = nullptr;
    list->tail = nullptr;
}

int list_count(List *list) {
    if (!list || !list->head || !list->tail) return 0;
    int count = 0;
    for (ListNode *at = list->head->next; at != list->tail; at = at->next) ++count;
    return count;
}

ListNode *list_first(List *list) {
    if (!list || !list->head || !list->tail) return nullptr;
    ListNode *first = list->head->next;
    return first != list->tail && first->data ? first : nullptr;
}
