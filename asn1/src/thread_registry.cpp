// Registry of running contexts by process and thread.
#include <mutex>

#include "asn_registry.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

std::mutex registry_lock;
AsnRegistryNode registry_head = {&registry_head, &registry_head, 0, 0, nullptr};

void unlink(AsnRegistryNode *node) {
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->next = node->previous = node;
}

}  // namespace

extern "C" {

uint32_t asn_current_process_id(void) {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<uint32_t>(getpid());
#endif
}

uint32_t asn_current_thread_id(void) {
#ifdef _WIN32
    return GetCurrentThreadId();
#else
    return static_cast<uint32_t>(syscall(SYS_gettid));
#endif
}

void *asn_thread_registry(void) {
    return &registry_lock;
}

AsnRegistryNode *asn_registry_head(void) {
    return &registry_head;
}

int asn_register_thread(AsnContext *ctx, AsnRegistryNode *node, AsnRegistryNode *head) {
    std::lock_guard<std::mutex> guard(registry_lock);
    uint32_t process = asn_current_process_id();
    uint32_t thread = asn_current_thread_id();
    if (ctx) {
        node->processId = process;
        node->threadId = thread;
        node->context = ctx;
        node->previous = head;
        node->next = head->next;
        head->next->previous = node;
        head->next = node;
        return 1;
    }
    for (AsnRegistryNode *n = head->next; n != head; n = n->next) {
        if (n->processId == process && n->threadId == thread) {
            unlink(n);
            break;
        }
    }
    return 1;
}

AsnContext *asn_registered_context(void) {
    std::lock_guard<std::mutex> guard(registry_lock);
    uint32_t process = asn_current_process_id();
    uint32_t thread = asn_current_thread_id();
    for (AsnRegistryNode *n = registry_head.next; n != &registry_head; n = n->next)
        if (n->processId == process && n->threadId == thread) return n->context;
    return nullptr;
}

void asn_unregister_context(AsnContext *ctx) {
    std::lock_guard<std::mutex> guard(registry_lock);
    for (AsnRegistryNode *n = registry_head.next; n != &registry_head;) {
        AsnRegistryNode *next = n->next;
        if (n->context == ctx) unlink(n);
        n = next;
    }
}

}  // extern "C"
