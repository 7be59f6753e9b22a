// OBJECT IDENTIFIER contents octets to and from dotted and braced texts,
// with arcs of up to 64 bits.
#ifndef KORVAN_ASN_OID_H
#define KORVAN_ASN_OID_H

#include <cstdint>

#include "asn_context.h"

extern "C" {

// Text output: on input a caller may supply {capacity, storage}; otherwise
// the result is allocated through the context's allocation hook. On output
// `length` counts the text and its terminating NUL.
struct AsnTextBuffer {
    int32_t length;
    char *text;
};

enum AsnOidTextMode : int {
    OID_DOTTED = 0,  // 1.2.3
    OID_BRACED = 1,  // { 1 2 3 }
    OID_DOTTED_RELATIVE = 2,
    OID_BRACED_RELATIVE = 3,
};

// Results: 0; 1 output too small (to-text: the cut text is still returned);
// 5 malformed contents; 6 NULL argument; 8 no memory; 10 malformed text;
// 11 output without storage or capacity; 33 arc out of range.
int asn_oid_to_text(AsnContext *ctx, const AsnOid *oid, AsnTextBuffer *out);
int asn_oid_to_text_mode(AsnContext *ctx, const AsnOid *oid, AsnTextBuffer *out, int mode);
int asn_oid_from_text(AsnContext *ctx, const char *text, AsnOid *out);
int asn_oid_from_text_mode(AsnContext *ctx, const char *text, AsnOid *out, int mode);

}  // extern "C"

#endif
