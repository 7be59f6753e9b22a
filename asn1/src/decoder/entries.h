// The runtime entry points through which the API works on PDU values:
// encode, decode, deep copy and free (asn_free_pdu in asn_free.h).
#ifndef KORVAN_ASN_ENTRIES_H
#define KORVAN_ASN_ENTRIES_H

#include "asn_context.h"

extern "C" {

// The codec's return code; 6 for a NULL context; an entry message's code
// (4 missing argument, 51 unknown rules, 53 no codec linked, 37 no table).
int asn_encode(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out);
int asn_decode(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut);
// A deep copy of a value: 0; 6 NULL argument; 20 no table; 3 bad PDU; else
// the code of the message raised while copying (nothing is left allocated).
int asn_copy_pdu(AsnContext *ctx, int pdu, const void *value, void **copyOut);

}  // extern "C"

#endif
