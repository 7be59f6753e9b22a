// Value comparison: the equality test of single values that the encoder
// (DEFAULT values under DER and CER), the constraint checks and the object
// sets use, and the compare walker behind the compare entry, which decides
// whether two whole values are equal (SET OF as a multiset).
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

// Two fields compared as the walker of the caller compares them.
using AsnFieldEqual = bool (*)(AsnContext *ctx, const AsnTypeDesc *type, const void *a, const void *b);
// Two SEQUENCE or SET records component by component (a component present
// on one side only compares as its DEFAULT), and two CHOICE values.
bool asn_records_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b,
                       AsnFieldEqual equal);
bool asn_choices_equal(AsnContext *ctx, const AsnTypeDesc *desc, const unsigned char *a, const unsigned char *b,
                       AsnFieldEqual equal);

// The hook of the equality test for two open types holding decoded values
// (installed by the module link): 0 when equal.
using AsnOpenTypeEqualHook = int (*)(AsnContext *ctx, const void *a, const void *b);

// The compare entry: 0 equal, 1 not equal; 6 NULL context or value, 20 no
// table, 3 a type number outside the table; else the code of the message
// raised during the walk.
int asn_compare_pdu(AsnContext *ctx, int pdu, const void *value1, const void *value2);
// Two fields of one type: 0 equal, 1 not equal.
int asn_compare_values(AsnContext *ctx, const AsnTypeDesc *desc, const void *a, const void *b);
// The equality hook for open types: their decoded values by the walker.
int asn_compare_open_types(AsnContext *ctx, const void *a, const void *b);

}  // extern "C"

#endif
