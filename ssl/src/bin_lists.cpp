// The BIN and BLIST exports and their helpers. Every block comes from KorvanIO_v20 so the
// caller and the library may free each other's buffers.
#include <cstring>

#include "bytes.h"

namespace kssl {

BIN *make_bin(ByteView bytes) {
    BIN *bin = KVL_BIN_New();
    if (!bin) return nullptr;
    if (!assign_bin(bin, bytes)) {
        KVL_BIN_Free(bin);
        return nullptr;
    }
    return bin;
}

bool assign_bin(BIN *bin, ByteView bytes) {
    auto *data = static_cast<unsigned char *>(KVL_calloc(static_cast<int>(bytes.size()), 1));
    if (!data) return false;
    if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
    KVL_free(bin->data);
    bin->data = data;
    bin->len = static_cast<int>(bytes.size());
    return true;
}

void free_secret_bin(BIN *bin) {
    if (!bin) return;
    if (bin->data && bin->len > 0) wipe(bin->data, static_cast<size_t>(bin->len));
    KVL_BIN_Free(bin);
}

bool blist_append(BLIST *&list, ByteView bytes) {
    BLIST *node = KVL_SSL_BLIST_New();
    if (!node) return false;
    node->bin = make_bin(bytes);
    if (!node->bin) {
        KVL_free(node);
        return false;
    }
    BLIST **tail = &list;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
    return true;
}

size_t blist_count(const BLIST *list) {
    size_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

}  // namespace kssl

using namespace kssl;

extern "C" {

int KVL_SSL_BIN_Cat(BIN *bin, const unsigned char *bytes, int count) {
    if (!bin || count < 0 || (count > 0 && !bytes)) return -1;
    if (count == 0) return 0;
    if (bin->len > 0x7fffffff - count) return -1;
    auto *grown = static_cast<unsigned char *>(KVL_realloc(bin->data, bin->len + count));
    if (!grown) return -1;
    std::memcpy(grown + bin->len, bytes, static_cast<size_t>(count));
    bin->data = grown;
    bin->len += count;
    return 0;
}

BIN *KVL_SSL_BIN_New(void) {
    return KVL_BIN_New();
}

void KVL_SSL_BIN_Free(BIN *bin) {
    KVL_BIN_Free(bin);
}

BIN *KVL_SSL_BIN_Set(int length, const unsigned char *bytes) {
    if (length < 0 || !bytes) return nullptr;
    if (length == 0) return KVL_BIN_New();  // empty, without a byte block
    return make_bin({bytes, static_cast<size_t>(length)});
}

BIN *KVL_SSL_BIN_Copy(const BIN *bin) {
    if (!bin || !bin->data) return nullptr;
    return KVL_SSL_BIN_Set(bin->len, bin->data);
}

BIN *KVL_SSL_BIN_Merge(const BIN *first, const BIN *second) {
    if (!first) return KVL_SSL_BIN_Copy(second);
    if (!second) return KVL_SSL_BIN_Copy(first);
    const ByteView a = view(first), b = view(second);
    if (a.size() + b.size() > 0x7fffffff) return nullptr;
    BIN *merged = KVL_BIN_New();
    if (!merged || a.size() + b.size() == 0) return merged;
    auto *data = static_cast<unsigned char *>(KVL_calloc(static_cast<int>(a.size() + b.size()), 1));
    if (!data) {
        KVL_BIN_Free(merged);
        return nullptr;
    }
    if (!a.empty()) std::memcpy(data, a.data(), a.size());
    if (!b.empty()) std::memcpy(data + a.size(), b.data(), b.size());
    merged->data = data;
    merged->len = static_cast<int>(a.size() + b.size());
    return merged;
}

BLIST *KVL_SSL_BLIST_New(void) {
    return static_cast<BLIST *>(KVL_calloc(1, sizeof(BLIST)));
}

void KVL_SSL_BLIST_Free(BLIST *list) {
    while (list) {
        BLIST *next = list->next;
        KVL_BIN_Free(list->bin);
        KVL_free(list);
        list = next;
    }
}

BLIST *KVL_SSL_BLIST_Copy(const BLIST *list) {
    if (!list) return nullptr;
    BLIST *copy = nullptr;
    BLIST **tail = &copy;
    for (; list; list = list->next) {
        BLIST *node = KVL_SSL_BLIST_New();
        if (!node) break;
        *tail = node;
        tail = &node->next;
        if (list->bin) {
            // A BIN whose bytes are missing copies as an empty BIN, not as a gap.
            node->bin = list->bin->data ? KVL_SSL_BIN_Copy(list->bin) : KVL_BIN_New();
            if (!node->bin) break;
        }
        if (!list->next) return copy;
    }
    KVL_SSL_BLIST_Free(copy);
    return nullptr;
}

}  // extern "C"
