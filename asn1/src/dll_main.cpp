// The library frame: process and thread lifetime, the master context that
// every thread's context is copied from, one context per thread made on the
// thread's first call, and the library lock.
#include <cstring>
#include <mutex>

#include "api_frame.h"
#include "asn_errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

extern "C" const AsnSpecHeader *asn_library_table(void) {
    return &korvan_schema_table;
}

namespace api {

namespace {

constexpr uint32_t kLibraryFlags = 0xA00;

struct ThreadSlot {
    uint32_t threadId;
    AsnContext *context;
};

AsnContext g_master;
bool g_masterReady = false;

#ifdef _WIN32
DWORD g_tlsIndex = TLS_OUT_OF_INDEXES;
CRITICAL_SECTION g_lock;

ThreadSlot *read_slot() {
    return static_cast<ThreadSlot *>(TlsGetValue(g_tlsIndex));
}
bool write_slot(ThreadSlot *slot) {
    return TlsSetValue(g_tlsIndex, slot) != 0;
}
uint32_t current_thread() {
    return GetCurrentThreadId();
}
#else
std::recursive_mutex g_lock;

// Without a loader that tells the library about threads, a thread-local
// owner releases the thread's context when the thread ends.
struct SlotOwner {
    ThreadSlot *slot = nullptr;
    ~SlotOwner() { thread_detach(); }
};
thread_local SlotOwner t_owner;

ThreadSlot *read_slot() {
    return t_owner.slot;
}
bool write_slot(ThreadSlot *slot) {
    t_owner.slot = slot;
    return true;
}
uint32_t current_thread() {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&t_owner));
}

// The process-attach work runs once, on the first call that needs it.
std::once_flag g_attachOnce;
void attach_once() {
    std::call_once(g_attachOnce, [] { process_attach(); });
}
#endif

int init_master_locked() {
    if (g_masterReady) return 0;
    g_masterReady = true;
    std::memset(static_cast<void *>(&g_master), 0, sizeof g_master);
    if (int rc = asn_init_context(&g_master, &korvan_schema_table)) {
        g_masterReady = false;
        log_runtime(rc, "the master context cannot be initialised", __LINE__);
        return log_failure(KVL_ASN_ERR_RUNTIME, nullptr, __LINE__);
    }
    if (asn_set_rules(&g_master, ASN_DER) || asn_set_flags(&g_master, kLibraryFlags)) {
        asn_term_context(&g_master);
        g_masterReady = false;
        return log_failure(KVL_ASN_ERR_RUNTIME, "rules or flags of the master context", __LINE__);
    }
    return 0;
}

}  // namespace

AsnContext *master() {
    return &g_master;
}

bool lock() {
#ifdef _WIN32
    EnterCriticalSection(&g_lock);
#else
    g_lock.lock();
#endif
    return true;
}

bool unlock() {
#ifdef _WIN32
    LeaveCriticalSection(&g_lock);
#else
    g_lock.unlock();
#endif
    return true;
}

int ensure_master() {
#ifndef _WIN32
    attach_once();
#endif
    lock();
    int rc = init_master_locked();
    unlock();
    return rc;
}

AsnContext *thread_context() {
    if (ThreadSlot *slot = read_slot()) return slot->context;
    if (ensure_master() != 0) return nullptr;
    auto *slot = static_cast<ThreadSlot *>(KVL_calloc(1, sizeof(ThreadSlot)));
    if (!slot) return nullptr;
    if (!write_slot(slot)) {
        KVL_free(slot);
        return nullptr;
    }
    slot->threadId = current_thread();
    auto *ctx = static_cast<AsnContext *>(KVL_calloc(1, sizeof(AsnContext)));
    if (!ctx) return nullptr;
    lock();
    int rc = KVL_ASN_CopyContext(&g_master, ctx);
    unlock();
    if (rc != 0) {
        KVL_free(ctx);
        return nullptr;
    }
    slot->context = ctx;
    return ctx;
}

bool process_attach() {
#ifdef _WIN32
    g_tlsIndex = TlsAlloc();
    if (g_tlsIndex == TLS_OUT_OF_INDEXES) return false;
    InitializeCriticalSection(&g_lock);
#endif
    lock();
    int rc = init_master_locked();
    unlock();
    return rc == 0;
}

void thread_detach() {
    ThreadSlot *slot = read_slot();
    if (!slot) return;
    if (slot->context) {
        asn_term_context(slot->context);
        KVL_free(slot->context);
    }
    KVL_free(slot);
    write_slot(nullptr);
}

// The calling thread's slot goes first, so its context never outlives the
// master it was copied from.
void process_detach() {
    thread_detach();
    lock();
    if (g_masterReady) {
        g_masterReady = false;
        asn_term_context(&g_master);
    }
    unlock();
#ifdef _WIN32
    TlsFree(g_tlsIndex);
    g_tlsIndex = TLS_OUT_OF_INDEXES;
    DeleteCriticalSection(&g_lock);
#endif
}

}  // namespace api

#ifdef _WIN32
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        return api::process_attach() ? TRUE : FALSE;
    case DLL_THREAD_DETACH:
        api::thread_detach();
        break;
    case DLL_PROCESS_DETACH:
        api::process_detach();
        break;
    default:
        break;
    }
    return TRUE;
}
#endif
