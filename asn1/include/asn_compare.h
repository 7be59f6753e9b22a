// The equality test of single values that the encoder (DEFAULT values under
// DER and CER) and the constraint checks use: two fields of one type are
// compared by walking their descriptor, pointers followed.
#ifndef KORVAN_ASN_COMPARE_H
#define KORVAN_ASN_COMPARE_H

#include "asn_context.h"

extern "C" {

// True when the fields a and b of type desc hold equal values. With
// followPointers a type held through a pointer is compared through the
// pointers its fields hold (NULL equals only NULL). Kinds without an equality
// rule raise message 125.
bool asn_values_equal(const void *a, const void *b, const AsnTypeDesc *desc, AsnContext *ctx, bool followPointers);

// A field holding the component's DEFAULT value: for a type held through a
// pointer and for the list kinds, the table entry itself (it holds the
// pointer); otherwise the value the entry points at.
const void *asn_default_value(AsnContext *ctx, const AsnComponent *comp);

// Whether a component of a SEQUENCE or SET record is present: mandatory
// ones always; others by their presence bit, or without one by a non-NULL
// pointer in their field.
bool asn_component_present(const AsnTypeDesc *desc, const AsnComponent *comp, const unsigned char *record);

}  // extern "C"

#endif
