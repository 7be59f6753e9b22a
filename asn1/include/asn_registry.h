// Process-wide registry of the contexts that runtime calls are running in,
// keyed by process and thread id (the crash trap's way back to a context).
#ifndef KORVAN_ASN_REGISTRY_H
#define KORVAN_ASN_REGISTRY_H

#include <cstdint>

#include "asn_context.h"

extern "C" {

// Registry node, kept on the stack of the entry that registers.
struct AsnRegistryNode {
    AsnRegistryNode *next;
    AsnRegistryNode *previous;
    uint32_t processId;
    uint32_t threadId;
    AsnContext *context;
};

// The registry's lock; a context's `threadRegistry` points at it.
void *asn_thread_registry(void);
// The head node behind which every registration hangs.
AsnRegistryNode *asn_registry_head(void);

// With a context: link node (filled with the current ids) after head.
// Without one: unlink the node of the current process and thread. Returns 1.
int asn_register_thread(AsnContext *ctx, AsnRegistryNode *node, AsnRegistryNode *head);
// The context registered by the calling thread, NULL when none.
AsnContext *asn_registered_context(void);
// Drops every registration of a context (termination).
void asn_unregister_context(AsnContext *ctx);

uint32_t asn_current_process_id(void);
uint32_t asn_current_thread_id(void);

}  // extern "C"

#endif
