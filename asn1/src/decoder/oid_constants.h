// The API's stored OBJECT IDENTIFIER constants.
#ifndef KORVAN_ASN_OID_CONSTANTS_H
#define KORVAN_ASN_OID_CONSTANTS_H

#include "asn_values.h"

namespace api {

constexpr unsigned kLastOidIndex = 360;
constexpr unsigned kConstantCount = 9;

// The constant of an index, NULL for an index without one or above 360.
const AsnOid *stored_oid(unsigned index);
// The classifiers' constant that has no index of its own.
const AsnOid *unindexed_oid();
// Constant 0..8 of KVL_ASN_GetConstant, NULL otherwise.
const AsnOid *stored_constant(unsigned index);

}  // namespace api

#endif
