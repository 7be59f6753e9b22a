// The compiled schema table: a read-only image that tells the runtime
// everything it knows about the types it encodes, decodes, checks, copies,
// compares and frees. The generator in asn1/gen writes it from the module
// texts in asn1/modules; the records below are its binary format (on the
// 32-bit build every field has the width and offset the format fixes).
#ifndef KORVAN_ASN_TABLE_H
#define KORVAN_ASN_TABLE_H

#include <cstddef>
#include <cstdint>

extern "C" {

struct AsnContext;
struct AsnTypeDesc;
struct AsnComponent;
struct ConstraintEntry;
struct AsnObjectSetDesc;

using AsnLinkRoutine = void (*)(AsnContext *ctx);

// Representation kinds (`kind` of a type descriptor).
enum AsnKind : uint32_t {
    KIND_INTEGER = 0,
    KIND_BIT_MASK = 1,
    KIND_BIT_STRING_FIXED = 2,
    KIND_BIT_STRING = 3,
    KIND_BIT_STRING_INLINE = 4,
    KIND_NULL = 5,
    KIND_ENUMERATED_SIGNED = 6,
    KIND_REAL = 7,
    KIND_BOOLEAN = 8,
    KIND_OPEN_INLINE = 9,
    KIND_ANY = 10,
    KIND_SET = 11,
    KIND_SEQUENCE = 12,
    KIND_CHOICE = 13,
    KIND_SET_OF_ARRAY = 14,
    KIND_SET_OF = 15,
    KIND_SET_OF_POINTER = 16,
    KIND_SEQUENCE_OF_ARRAY = 17,
    KIND_SEQUENCE_OF = 18,
    KIND_SEQUENCE_OF_POINTER = 19,
    KIND_OCTET_STRING = 20,
    KIND_OCTET_STRING_INLINE = 21,
    KIND_CHAR_FIXED = 22,
    KIND_CHAR_INLINE = 23,
    KIND_CHAR_STRING = 24,
    KIND_CHAR_STRING_COUNTED = 25,
    KIND_OID_ARCS_INLINE = 26,
    KIND_OID_ARCS_LIST = 27,
    KIND_OID_ARCS_POINTER = 28,
    KIND_UTC_TIME = 29,
    KIND_GENERALIZED_TIME = 30,
    KIND_SET_OF_DLIST = 47,
    KIND_SEQUENCE_OF_DLIST = 48,
    KIND_CLASS = 49,
    KIND_CLASS_FIELD = 50,
    KIND_OPEN_TYPE = 51,
    KIND_BMP_STRING = 53,
    KIND_UNIVERSAL_STRING = 54,
    KIND_UNSIGNED = 55,
    KIND_SET_VARIANT = 56,
    KIND_SEQUENCE_VARIANT = 57,
    KIND_ENUMERATED = 58,
    KIND_REAL_TEXT = 59,
    KIND_REAL_CHOICE = 60,
    KIND_HUGE_INTEGER = 62,
    KIND_OBJECT_IDENTIFIER = 63,
    KIND_OPEN_CONTAINED = 64,
    KIND_OPEN_CONTAINED_ALT = 65,
    KIND_RELATIVE_OID = 74,
    KIND_CONTAINING = 75,
    KIND_SET_OF_HEADED = 76,
    KIND_SEQUENCE_OF_HEADED = 77,
    KIND_TIME_TEXT = 78,
    KIND_COUNT = 79,  // kinds at or above this are unknown
};

// Table flags (header `tableFlags`).
enum : uint16_t {
    TABLE_ENUM_EXTENSION_LAYOUT = 0x0001,
    TABLE_ENUM_AS_INDEX = 0x0002,
    TABLE_NO_PER = 0x0004,
    TABLE_ONLY_PER = 0x0008,
    TABLE_CHECK_ON_ENCODE = 0x0010,
    TABLE_NO_BER_PER_ALIGNED = 0x0040,
    TABLE_ONLY_PER_UNALIGNED = 0x0080,
    TABLE_NO_ALPHABET_INDEX = 0x0100,
    TABLE_KEEP_UNKNOWN_EXTENSIONS = 0x1000,
    TABLE_KEEP_CHECK_FLAG = 0x4000,
};

// Type descriptor flags (`descFlags`).
enum : uint16_t {
    DESC_POINTER = 0x0001,
    DESC_EXTERNAL_STORE = 0x0002,
    DESC_EXTENSIBLE = 0x0004,
    DESC_DEFINITE_LENGTHS = 0x0008,
    DESC_SIZE_BOUND = 0x0010,
    DESC_UNNAMED = 0x0020,
    DESC_CONSTRAINED = 0x0040,
    DESC_NAMED_BITS = 0x0080,
    DESC_RELATION_OUTER = 0x0100,
    DESC_RELATION_INNER = 0x0200,
    DESC_RECORD_COMPONENTS = 0x0400,
    DESC_EXTENSION_CHECK = 0x0800,
    DESC_SORTED_SET = 0x2000,
    DESC_NO_ALPHABET_CHECK = 0x4000,
};

// Component flags (`compFlags`).
enum : uint16_t {
    COMP_OPTIONAL = 0x01,
    COMP_NAMED = 0x02,
    COMP_DEFAULT = 0x04,
    COMP_EXTENSION = 0x08,
    COMP_TABLE_REFERENCED = 0x10,
    COMP_UNIQUE = 0x40,
    COMP_EXTENSION_GROUP = 0x80,
};

struct AsnTypeDesc {
    int32_t bound;         // -1 unbounded; else size bound, capacity, bit or enumerator count
    uint32_t tagsIndex;    // tag list in the tag pool
    uint32_t lookupIndex;  // SEQUENCE/SET/CHOICE lookup; string kinds: UNIVERSAL tag number
    const char *nameRef;   // type name for diagnostics, NULL when none
    uint32_t size;         // bytes of the value record
    uint32_t count;        // components, element size, or 2 for OBJECT IDENTIFIER
    uint16_t lengthWidth;  // width of the leading integer field, 0 none
    uint16_t dataOffset;   // offset of the data after that field
    uint16_t descFlags;
    uint16_t first;            // first component, element type, value-list entry
    uint32_t kind;             // AsnKind
    uint16_t constraintIndex;  // first constraint entry when DESC_CONSTRAINED
    uint16_t reserved;
};

struct AsnComponent {
    uint32_t offset;      // field offset in the parent record
    uint16_t type;        // descriptor index
    int16_t presenceBit;  // bit in the parent's presence field, -1 none
    uint16_t nameIndex;   // value-table index of the identifier text
    uint16_t compFlags;
};

// One value-table entry: a pointer (names, defaults, lists) or a number.
union AsnValueEntry {
    const void *pointer;
    uintptr_t number;
};

// Constraint entry: link, operation and an argument that is an index, two
// packed 16-bit indexes or the address of constraint data.
struct ConstraintEntry {
    uint8_t link;
    uint8_t op;
    uint16_t reserved;
    union {
        uint32_t index;
        const void *data;
    } arg;
};

enum : uint8_t { LINK_END = 0, LINK_AND = 1, LINK_OR = 2, LINK_EXCEPT = 3, LINK_NOTE = 5 };

enum : uint8_t {
    CK_NOP = 0,
    CK_SINGLE_VALUE = 1,
    CK_CONTAINED_TYPE = 2,
    CK_RANGE = 3,
    CK_ALPHABET = 5,
    CK_SIZE = 6,
    CK_WITH_COMPONENT = 8,
    CK_WITH_COMPONENTS_FULL = 9,
    CK_WITH_COMPONENTS_PARTIAL = 10,
    CK_REF = 11,
    CK_USER = 13,
    CK_NOTE_SIZE = 14,
    CK_NOTE_VALUE = 15,
    CK_TABLE = 16,
    CK_RELATION = 17,
    AT_OUTERMOST = 18,
    AT_CURRENT = 19,
    CK_EXTENSIBLE = 20,
    CK_OPEN_TYPE_FIXED = 21,
    CK_ALPHABET_SET = 22,
    CK_PATTERN = 23,
    AT_RELATIVE = 24,
    CK_ALPHABET_CHARSET = 25,
    CK_TIME_SETTINGS = 26,
    CK_RECURRENCE = 27,
    CK_DURATION_PARTS = 28,
    CK_RANGE_LOW_OPEN = 29,
    CK_RANGE_HIGH_OPEN = 30,
    CK_RANGE_OPEN = 31,
};

// Node of an information object set's object list.
struct AsnObjectNode {
    const AsnObjectNode *next;
    const void *object;  // record with one field per class field
    const AsnObjectNode *previous;
    uint32_t reserved;
};

struct AsnHashNode;

struct AsnObjectSetDesc {
    const AsnObjectNode *first;
    uint16_t classIndex;  // descriptor of the set's class
    uint16_t reserved0;
    AsnHashNode *hash;  // NULL in the table; filled in a context's copy
    uint16_t buckets;
    uint16_t reserved1;
    uint32_t reserved2;
    int32_t reserved3;
    int32_t reserved4;
};

// Layout of two-pointer list heads, installed into the context by the link.
struct AsnListLayout {
    uint32_t words[8];
};

struct AsnSpecHeader {
    AsnLinkRoutine link;
    int32_t reserved0;       // -1
    uint16_t formatVersion;  // 15
    uint16_t tableFlags;
    uint16_t pduCount;
    uint16_t typeCount;
    const uint16_t *pduMap;  // entry n-1: descriptor of PDU n, 0xFFFF none
    const AsnTypeDesc *types;
    const AsnComponent *components;
    const AsnValueEntry *values;
    const uint16_t *tagPool;
    const ConstraintEntry *constraints;
    const void *innerSubtypes;  // NULL: not used
    uint32_t reserved44;
    uint32_t reserved48;
    const AsnObjectSetDesc *objectSets;
    uint16_t objectSetCount;
    uint16_t reserved58;
};

constexpr uint16_t ASN_TABLE_FORMAT = 15;
constexpr uint16_t ASN_NO_PDU = 0xFFFF;

// Tag codes: class in bits 14-15, number in bits 0-13.
constexpr uint16_t asn_tag_code(unsigned tagClass, unsigned number) {
    return static_cast<uint16_t>(tagClass << 14 | number);
}

// The library's own table (generated).
extern const AsnSpecHeader korvan_schema_table;

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(AsnSpecHeader) == 60);
static_assert(offsetof(AsnSpecHeader, pduMap) == 16 && offsetof(AsnSpecHeader, objectSets) == 52);
static_assert(offsetof(AsnSpecHeader, objectSetCount) == 56);
static_assert(sizeof(AsnTypeDesc) == 40);
static_assert(offsetof(AsnTypeDesc, size) == 16 && offsetof(AsnTypeDesc, lengthWidth) == 24);
static_assert(offsetof(AsnTypeDesc, first) == 30 && offsetof(AsnTypeDesc, kind) == 32);
static_assert(sizeof(AsnComponent) == 12);
static_assert(sizeof(AsnValueEntry) == 4);
static_assert(sizeof(ConstraintEntry) == 8);
static_assert(sizeof(AsnObjectNode) == 16);
static_assert(sizeof(AsnObjectSetDesc) == 28);
#endif

#endif
