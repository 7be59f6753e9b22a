// The runtime entry points through which the API works on PDU values:
// encode, decode, deep copy and free (asn_free_pdu in asn_free.h).
#ifndef KORVAN_ASN_ENTRIES_H
#define KORVAN_ASN_ENTRIES_H

#include "asn_context.h"

extern "C" {

// Entry hook bits (the state's hookFlags).
enum : uint32_t {
    HOOK_TRACE_DECODE = 0x01,
    HOOK_TRACE_ENCODE = 0x02,
    HOOK_AFTER_DECODE = 0x04,
    HOOK_PRINT_INPUT = 0x08,
    HOOK_PRINT_ENCODING = 0x10,
    HOOK_BEFORE_ENCODE = 0x20,
    HOOK_PRINT_FAILURE = 0x40,
    HOOK_BRACKET = 0x80,
};

// The codec's return code; 6 for a NULL context; an entry message's code
// (4 missing argument, 51 unknown rules, 53 no codec linked, 37 no table).
int asn_encode(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out);
int asn_decode(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut);
// A deep copy of a value: 0; 6 NULL argument; 20 no table; 3 bad PDU; else
// the code of the message raised while copying (nothing is left allocated).
// With *copyOut set and the context's result-buffer size given, the copy
// goes into that caller memory.
int asn_copy_pdu(AsnContext *ctx, int pdu, const void *value, void **copyOut);

// Installs the entry hooks: the hook bits and the two callbacks (NULL for none).
int asn_set_entry_hooks(AsnContext *ctx, uint32_t hookFlags, AsnBeforeEncodeHook beforeEncode,
                        AsnAfterDecodeHook afterDecode);

}  // extern "C"

#endif
