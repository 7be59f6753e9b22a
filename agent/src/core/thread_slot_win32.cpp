#include "thread_slot.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace {

// The slots of the process, for the thread-end callback. Registered once each and never
// removed: a slot is a function-local static.
constexpr int kMaxSlots = 8;
struct Registered {
    std::atomic<DWORD> index{TLS_OUT_OF_INDEXES};
    ThreadSlot::Destroy destroy = nullptr;
};
Registered g_slots[kMaxSlots];
std::atomic<int> g_slotCount{0};

// Runs in each ending thread, with every Win32 TLS value still in place (Windows XP has
// no fiber-local callbacks). Not at process end: the libraries a value belongs to may be
// gone by then.
void NTAPI DestroyThreadValues(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_DETACH) return;
    const int count = g_slotCount.load(std::memory_order_acquire);
    for (int i = 0; i < count && i < kMaxSlots; ++i) {
        const DWORD index = g_slots[i].index.load(std::memory_order_acquire);
        if (index == TLS_OUT_OF_INDEXES) continue;
        if (void *value = TlsGetValue(index)) {
            TlsSetValue(index, nullptr);
            g_slots[i].destroy(value);
        }
    }
}

}  // namespace

// The image's thread callback list (the C runtime's TLS directory picks up .CRT$XL* entries).
extern "C" __attribute__((section(".CRT$XLY"), used)) const PIMAGE_TLS_CALLBACK korvanThreadSlotEnd =
    DestroyThreadValues;

ThreadSlot::ThreadSlot(Destroy destroy) : destroy_(destroy), index_(TlsAlloc()) {
    if (index_ == TLS_OUT_OF_INDEXES) return;
    // The callback skips an entry until its index is stored, after its destroy function.
    const int at = g_slotCount.fetch_add(1, std::memory_order_acq_rel);
    if (at >= kMaxSlots) {
        // Never reached: the program has fewer slots than the table.
        TlsFree(index_);
        index_ = TLS_OUT_OF_INDEXES;
        return;
    }
    g_slots[at].destroy = destroy;
    g_slots[at].index.store(index_, std::memory_order_release);
}

void *ThreadSlot::Get() const {
    return index_ == TLS_OUT_OF_INDEXES ? nullptr : TlsGetValue(index_);
}

void ThreadSlot::Set(void *value) {
    void *previous = Get();
    if (index_ == TLS_OUT_OF_INDEXES || !TlsSetValue(index_, value)) throw std::bad_alloc();
    if (previous && previous != value) destroy_(previous);
}
