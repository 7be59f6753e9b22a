// DATA and DATALIST: plain records on this library's heap, so whichever
// module holds one hands it back here to be released.
#include "Spindra.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(DATA) == 8 && offsetof(DATA, bytes) == 4);
static_assert(sizeof(DATALIST) == 8 && offsetof(DATALIST, next) == 4);
#endif

namespace {

template <typename T>
T *AllocateRecord() {
    return static_cast<T *>(std::calloc(1, sizeof(T)));
}

// Concatenates two byte runs into a new DATA; total must be positive.
DATA *JoinBytes(const unsigned char *first, int firstLength, const unsigned char *second, int secondLength) {
    const long long total = static_cast<long long>(firstLength) + secondLength;
    if (total <= 0 || total > 0x7fffffff) return nullptr;
    auto *d = AllocateRecord<DATA>();
    if (d == nullptr) return nullptr;
    d->bytes = static_cast<unsigned char *>(std::malloc(static_cast<std::size_t>(total)));
    if (d->bytes == nullptr) {
        std::free(d);
        return nullptr;
    }
    if (firstLength > 0) std::memcpy(d->bytes, first, static_cast<std::size_t>(firstLength));
    if (secondLength > 0) std::memcpy(d->bytes + firstLength, second, static_cast<std::size_t>(secondLength));
    d->length = static_cast<int>(total);
    return d;
}

bool HoldsBytes(const DATA *d) {
    return d != nullptr && d->length > 0 && d->bytes != nullptr;
}

}  // namespace

extern "C" DATA *BNSSL_New_Data(int length, const unsigned char *source) {
    if (length <= 0 || source == nullptr) return nullptr;
    return JoinBytes(source, length, nullptr, 0);
}

extern "C" DATA *BNSSL_Duplicate_Data(const DATA *d) {
    if (!HoldsBytes(d)) return nullptr;
    return BNSSL_New_Data(d->length, d->bytes);
}

extern "C" int BNSSL_Free_Data(DATA *d) {
    if (d != nullptr) {
        std::free(d->bytes);
        std::free(d);
    }
    return 1;
}

extern "C" DATALIST *BNSSL_New_DataList(DATA *d) {
    auto *node = AllocateRecord<DATALIST>();
    if (node != nullptr) node->data = d;
    return node;
}

extern "C" DATALIST *BNSSL_Copy_DataList(const DATALIST *l) {
    // Iterative, so a long list cannot exhaust the stack.
    DATALIST *head = nullptr;
    DATALIST **tail = &head;
    for (; l != nullptr; l = l->next) {
        DATA *copy = BNSSL_Duplicate_Data(l->data);
        if (copy == nullptr) break;
        DATALIST *node = BNSSL_New_DataList(copy);
        if (node == nullptr) {
            BNSSL_Free_Data(copy);
            BNSSL_Free_DataList(head);
            return nullptr;
        }
        *tail = node;
        tail = &node->next;
    }
    return head;
}

extern "C" int BNSSL_Free_DataList(DATALIST *l) {
    while (l != nullptr) {
        DATALIST *next = l->next;
        BNSSL_Free_Data(l->data);
        std::free(l);
        l = next;
    }
    return 1;
}

extern "C" DATA *BNSSL_Merge_Data(const DATA *a, const DATA *b) {
    if (a == nullptr) return BNSSL_Duplicate_Data(b);
    if (b == nullptr) return BNSSL_Duplicate_Data(a);
    return JoinBytes(a->bytes, HoldsBytes(a) ? a->length : 0, b->bytes, HoldsBytes(b) ? b->length : 0);
}
