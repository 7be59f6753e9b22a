// Allocation over the C runtime heap, which is already safe for concurrent threads.
// The wrappers fix the edge cases callers rely on: zero-byte requests give a real
// block, overflowing or negative sizes fail cleanly, NULL is accepted on release.
#include "KorvanIO.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Largest single block we hand out; larger requests fail instead of wrapping.
constexpr std::size_t kMaxBlock = 0x7fff0000u;

std::size_t usable_size(std::size_t bytes) {
    return bytes == 0 ? 1 : bytes;
}

}  // namespace

extern "C" void *KVL_malloc(int size) {
    if (size < 0 || static_cast<std::size_t>(size) > kMaxBlock) return nullptr;
    return std::malloc(usable_size(static_cast<std::size_t>(size)));
}

extern "C" void *KVL_calloc(int count, int size) {
    if (count < 0 || size < 0) return nullptr;
    const std::uint64_t total = static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(size);
    if (total > kMaxBlock) return nullptr;
    return std::calloc(usable_size(static_cast<std::size_t>(total)), 1);
}

extern "C" void *KVL_realloc(void *block, int size) {
    if (size < 0 || static_cast<std::size_t>(size) > kMaxBlock) return nullptr;
    return std::realloc(block, usable_size(static_cast<std::size_t>(size)));
}

extern "C" void KVL_free(void *block) {
    std::free(block);
}

extern "C" BIN *KVL_BIN_New(void) {
    return static_cast<BIN *>(KVL_calloc(1, sizeof(BIN)));
}

extern "C" void KVL_BIN_Free(BIN *bin) {
    if (!bin) return;
    KVL_free(bin->data);
    KVL_free(bin);
}
