// The module link routine of the library's table and the information
// object sets' hash tables.
#include <cstring>

#include "asn_ber_trace.h"
#include "asn_compare.h"
#include "asn_constraints.h"
#include "asn_errors.h"
#include "asn_memory.h"
#include "asn_objsets.h"
#include "asn_trace.h"
#include "ber_decoder.h"

namespace {

// BER and DER are available; PER, XER and EXER are not part of this library,
// and CER is present in the codecs but not enabled.
constexpr uint8_t kLibraryRulesMap[2] = {1u << MAP_BER | 1u << MAP_DER, 0};
constexpr uint32_t kLibraryRulesMapBits = 11;

constexpr AsnListLayout kListLayout = {{17, 0, 0, 0, 0, 0, 0, 4}};

// Per-object-set flag words (read by the table-constraint checks); no set
// of this library's table carries a flag.
constexpr uint32_t kMaxObjectSets = 64;
constexpr uint32_t kObjectSetFlags[kMaxObjectSets] = {};

void *state_alloc(AsnContext *ctx, size_t size) {
    void *block = ctx->stateAllocate(size);
    if (block) std::memset(block, 0, size);
    return block;
}

void state_free(AsnContext *ctx, void *block) {
    if (block) ctx->stateRelease(block);
}

uint64_t oid_hash(const unsigned char *bytes, uint32_t length) {
    uint64_t h = 0;
    for (uint32_t i = 0; i < length; ++i) h = h << 3 ^ bytes[i];
    return h;
}

bool same_key(const AsnHashNode *node, uint32_t keyKind, const void *key, uint32_t keyLength) {
    if (node->keyKind != keyKind) return false;
    if (keyKind == KEY_INTEGER) return node->integer == asn_read_uint(key, keyLength);
    return node->oidLength == keyLength && std::memcmp(node->oid, key, keyLength) == 0;
}

void release_hash(AsnContext *ctx, AsnObjectSetDesc &set) {
    if (!set.hash) return;
    for (uint32_t b = 0; b < set.buckets; ++b) {
        AsnHashNode *node = set.hash[b].next;
        while (node) {
            AsnHashNode *next = node->next;
            state_free(ctx, node);
            node = next;
        }
    }
    state_free(ctx, set.hash);
    set.hash = nullptr;
    set.buckets = 0;
}

// The key field of a class: its first UNIQUE component that is not OPTIONAL.
const AsnComponent *key_component(const AsnContext *ctx, uint16_t classIndex) {
    const AsnSpecHeader *table = ctx->specTable;
    if (classIndex >= table->typeCount) return nullptr;
    const AsnTypeDesc &cls = table->types[classIndex];
    for (uint32_t i = 0; i < cls.count; ++i) {
        const AsnComponent &comp = table->components[cls.first + i];
        if ((comp.compFlags & COMP_UNIQUE) && !(comp.compFlags & COMP_OPTIONAL)) return &comp;
    }
    return nullptr;
}

// Builds one set's table; false leaves the set without one (nothing else fails).
int build_set_hash(AsnContext *ctx, AsnObjectSetDesc &set) {
    const AsnComponent *keyComp = key_component(ctx, set.classIndex);
    if (!keyComp) return ASN_RC_OK;
    uint32_t objects = 0;
    for (const AsnObjectNode *n = set.first; n; n = n->next) ++objects;
    uint16_t buckets = objects > 9 ? ASN_LARGE_SET_BUCKETS : ASN_SMALL_SET_BUCKETS;
    set.hash = static_cast<AsnHashNode *>(state_alloc(ctx, buckets * sizeof(AsnHashNode)));
    if (!set.hash) return ASN_RC_OUT_OF_MEMORY;
    set.buckets = buckets;
    AsnObjsetSearch zero = {};
    for (const AsnObjectNode *n = set.first; n; n = n->next) {
        if (!n->object) continue;
        const AsnTypeDesc *keyType = &ctx->specTable->types[keyComp->type];
        const void *key = static_cast<const unsigned char *>(n->object) + keyComp->offset;
        uint32_t keyKind = KEY_NONE;
        uint32_t length = asn_objset_key(ctx, &keyType, &key, &keyKind);
        AsnHashNode *bucket = length ? asn_objset_bucket(ctx, &zero, &set, keyKind, key, length) : nullptr;
        int rc = bucket ? asn_objset_insert(ctx, bucket, n, keyKind, key, length) : ASN_RC_INTERNAL;
        if (rc != ASN_RC_OK) {
            release_hash(ctx, set);
            return rc == ASN_RC_OUT_OF_MEMORY ? rc : ASN_RC_OK;
        }
    }
    return ASN_RC_OK;
}

}  // namespace

extern "C" {

uint32_t asn_objset_key(AsnContext *ctx, const AsnTypeDesc **keyType, const void **keyAddress, uint32_t *keyKind) {
    const AsnSpecHeader *table = ctx->specTable;
    const AsnTypeDesc *type = *keyType;
    const unsigned char *field = static_cast<const unsigned char *>(*keyAddress);
    *keyKind = KEY_NONE;
    for (;;) {
        if (type->descFlags & DESC_POINTER) {
            const void *p;
            std::memcpy(&p, field, sizeof p);
            if (!p) return 0;
            field = static_cast<const unsigned char *>(p);
        }
        if (type->kind != KIND_CHOICE) break;
        uint64_t selector = asn_read_uint(field, type->lengthWidth);
        if (selector == 0 || selector > type->count) return 0;
        const AsnComponent &alt = table->components[type->first + selector - 1];
        field += type->dataOffset;
        type = &table->types[alt.type];
    }
    *keyType = type;
    if (type->kind == KIND_INTEGER || type->kind == KIND_UNSIGNED) {
        *keyKind = KEY_INTEGER;
        *keyAddress = field;
        return type->lengthWidth;
    }
    if (type->kind == KIND_OBJECT_IDENTIFIER) {
        *keyKind = KEY_OID;
        uint32_t length = static_cast<uint32_t>(asn_read_uint(field, type->lengthWidth));
        if (type->bound != -1 && (type->descFlags & DESC_SIZE_BOUND)) {
            *keyAddress = field + type->dataOffset;
        } else {
            const void *p;
            std::memcpy(&p, field + type->dataOffset, sizeof p);
            *keyAddress = p;
        }
        return *keyAddress ? length : 0;
    }
    return 0;
}

AsnHashNode *asn_objset_bucket(AsnContext *, const AsnObjsetSearch *search, const AsnObjectSetDesc *set,
                               uint32_t keyKind, const void *key, uint32_t keyLength) {
    if (!set->hash || set->buckets == 0) return nullptr;
    uint64_t h = keyKind == KEY_INTEGER ? asn_read_uint(key, keyLength)
                                        : oid_hash(static_cast<const unsigned char *>(key), keyLength);
    AsnHashNode *head = &set->hash[h % set->buckets];
    if (!search || search->searchKey != ~uint64_t{0}) return head;
    for (AsnHashNode *node = head; node && node->object; node = node->next)
        if (same_key(node, keyKind, key, keyLength)) return node;
    return nullptr;
}

int asn_objset_insert(AsnContext *ctx, AsnHashNode *bucket, const AsnObjectNode *object, uint32_t keyKind,
                      const void *key, uint32_t keyLength) {
    if (keyKind != KEY_INTEGER && keyKind != KEY_OID) return 25;
    AsnHashNode entry = {};
    entry.keyKind = keyKind;
    entry.object = object;
    if (keyKind == KEY_INTEGER) {
        entry.integer = asn_read_uint(key, keyLength);
    } else {
        entry.oidLength = static_cast<uint16_t>(keyLength);
        entry.oid = static_cast<const unsigned char *>(key);
    }
    if (!bucket->object) {
        *bucket = entry;
        return ASN_RC_OK;
    }
    for (AsnHashNode *node = bucket; node; node = node->next)
        if (same_key(node, keyKind, key, keyLength)) return 50;
    auto *node = static_cast<AsnHashNode *>(state_alloc(ctx, sizeof(AsnHashNode)));
    if (!node) return ASN_RC_OUT_OF_MEMORY;
    *node = entry;
    node->next = bucket->next;
    bucket->next = node;
    return ASN_RC_OK;
}

const AsnObjectNode *asn_objset_find(AsnContext *ctx, const AsnObjectSetDesc *set, uint32_t keyKind, const void *key,
                                     uint32_t keyLength) {
    AsnObjsetSearch search = {~uint64_t{0}};
    AsnHashNode *node = asn_objset_bucket(ctx, &search, set, keyKind, key, keyLength);
    return node ? node->object : nullptr;
}

int asn_copy_object_sets(AsnContext *ctx) {
    if (!ctx->stateAllocate) {
        ctx->stateAllocate = ctx->allocFn;
        ctx->stateRelease = ctx->freeFn;
    }
    const AsnSpecHeader *table = ctx->specTable;
    ctx->objectSets = nullptr;
    if (!table->objectSets || table->objectSetCount == 0) return ASN_RC_OK;
    size_t bytes = table->objectSetCount * sizeof(AsnObjectSetDesc);
    auto *copy = static_cast<AsnObjectSetDesc *>(state_alloc(ctx, bytes));
    if (!copy) return ASN_RC_OUT_OF_MEMORY;
    std::memcpy(copy, table->objectSets, bytes);
    ctx->objectSets = copy;
    return ASN_RC_OK;
}

int asn_build_object_set_hashes(AsnContext *ctx) {
    if (!ctx->objectSetFlags || !ctx->objectSets) return ASN_RC_OK;
    for (uint16_t i = 0; i < ctx->specTable->objectSetCount; ++i)
        if (int rc = build_set_hash(ctx, ctx->objectSets[i])) return rc;
    return ASN_RC_OK;
}

void asn_release_object_sets(AsnContext *ctx) {
    if ((ctx->modeBits & MODE_COPY) || !ctx->objectSets) return;
    const AsnSpecHeader *table = ctx->specTable;
    for (uint16_t i = 0; i < table->objectSetCount; ++i) {
        AsnObjectSetDesc &set = ctx->objectSets[i];
        if (set.first != table->objectSets[i].first) {
            // A list built at run time belongs to the context.
            const AsnObjectNode *node = set.first;
            while (node) {
                const AsnObjectNode *next = node->next;
                asn_hook_free(ctx, const_cast<AsnObjectNode *>(node));
                node = next;
            }
        }
        release_hash(ctx, set);
    }
    state_free(ctx, ctx->objectSets);
    ctx->objectSets = nullptr;
}

int asn_link_object_sets(AsnContext *ctx, uint32_t) {
    ctx->modeBits |= MODE_OBJECT_SETS_LINKED;
    ctx->objectSetFlags = ctx->specTable->objectSetCount <= kMaxObjectSets ? kObjectSetFlags : nullptr;
    int rc = asn_copy_object_sets(ctx);
    if (rc == ASN_RC_OK) {
        ctx->state->releaseHook = asn_release_object_sets;
        rc = asn_build_object_set_hashes(ctx);
    }
    if (rc != ASN_RC_OK) {
        if (ctx->objectSets) {
            for (uint16_t i = 0; i < ctx->specTable->objectSetCount; ++i) release_hash(ctx, ctx->objectSets[i]);
            state_free(ctx, ctx->objectSets);
        }
        ctx->objectSets = nullptr;
        ctx->linkStatus = ASN_RC_OUT_OF_MEMORY;
    }
    return rc;
}

void asn_link_module(AsnContext *ctx) {
    AsnContextState *state = ctx->state;
    if (!state->rulesMap.bits || state->rulesMap.bits == state->ownRulesMap)
        state->rulesMap = {kLibraryRulesMapBits, kLibraryRulesMap};
    asn_codec_table.ber = asn_ber_codecs();
    asn_codec_table.berNestedDecode = ber_decode_nested;
    asn_trace_printers.ber = ber_print_trace;
    ctx->modeBits |= MODE_DER_ENABLED;
    asn_codec_table.check = check_constraints;
    state->checkHook = check_constraints;
    state->checkReleaseHook = asn_relations_release;
    asn_codec_table.compare = asn_compare_pdu;
    asn_codec_table.compareHook = reinterpret_cast<void *>(asn_compare_open_types);
    if (asn_link_object_sets(ctx, 0) != ASN_RC_OK) return;
    state->listLayout = &kListLayout;
}

}  // extern "C"
