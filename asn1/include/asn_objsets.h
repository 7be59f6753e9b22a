// Information object sets of a linked context: the context's copy of the
// table's object-set records and a hash table per set keyed by the class's
// UNIQUE field (integer or OBJECT IDENTIFIER).
#ifndef KORVAN_ASN_OBJSETS_H
#define KORVAN_ASN_OBJSETS_H

#include <cstdint>

#include "asn_context.h"

extern "C" {

enum AsnKeyKind : uint32_t { KEY_INTEGER = 0, KEY_OID = 1, KEY_NONE = 2 };

// Hash node: the bucket array's elements are each chain's head node.
struct AsnHashNode {
    AsnHashNode *next;
    uint32_t keyKind;
    uint64_t integer;    // KEY_INTEGER
    uint16_t oidLength;  // KEY_OID
    const unsigned char *oid;
    const AsnObjectNode *object;  // NULL: a free head node
};

// Search state of asn_objset_bucket: a zeroed one returns the bucket head;
// with `searchKey` all ones the chain is searched for an equal key.
struct AsnObjsetSearch {
    uint64_t searchKey;
};

enum : uint16_t { ASN_SMALL_SET_BUCKETS = 29, ASN_LARGE_SET_BUCKETS = 419 };

int asn_link_object_sets(AsnContext *ctx, uint32_t flags);
int asn_copy_object_sets(AsnContext *ctx);
int asn_build_object_set_hashes(AsnContext *ctx);
void asn_release_object_sets(AsnContext *ctx);

// The key of an object's UNIQUE field: its length (0 = no usable key); the
// kind and address are updated in place.
uint32_t asn_objset_key(AsnContext *ctx, const AsnTypeDesc **keyType, const void **keyAddress, uint32_t *keyKind);
AsnHashNode *asn_objset_bucket(AsnContext *ctx, const AsnObjsetSearch *search, const AsnObjectSetDesc *set,
                               uint32_t keyKind, const void *key, uint32_t keyLength);
int asn_objset_insert(AsnContext *ctx, AsnHashNode *bucket, const AsnObjectNode *object, uint32_t keyKind,
                      const void *key, uint32_t keyLength);

// Finds the object of a set whose key equals the given one (NULL when none).
const AsnObjectNode *asn_objset_find(AsnContext *ctx, const AsnObjectSetDesc *set, uint32_t keyKind, const void *key,
                                     uint32_t keyLength);

// Hooks of the BER and DER codecs, installed by the module link.
AsnCodecFamily asn_ber_codecs(void);

}  // extern "C"

#endif
