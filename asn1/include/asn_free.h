// The free walker: releases a decoded value block by block, following the
// schema table from the PDU's descriptor through every component,
// element, alternative and pointer.
#ifndef KORVAN_ASN_FREE_H
#define KORVAN_ASN_FREE_H

#include "asn_context.h"

extern "C" {

// Slot 18 of the memory operations: frees a value of a PDU (0 for NULL,
// 33 for a PDU number outside the table, 18 for an unknown kind).
int mem_free_pdu(AsnContext *ctx, int pdu, void *value, const AsnSpecHeader *table);
// Releases what the field at value + offset holds (offset -1: the outermost call).
int asn_free_value(AsnContext *ctx, const AsnTypeDesc *desc, void *value, int offset);
// True when the pointer is registered as the caller's (never released).
bool asn_owned_by_caller(AsnContext *ctx, const void *pointer);
// Reads a presence field of width 1-4 and rewrites it most significant byte first.
uint32_t asn_presence_to_bytes(void *field, unsigned width);
// The runtime free entry.
int asn_free_pdu(AsnContext *ctx, int pdu, void *value);

}  // extern "C"

#endif
