// The constraint checker: the interpreter of the schema table's constraint
// lists, the walk that checks a whole value against every constraint of
// its type, the table constraints with their component-relation
// bookkeeping, and the ISO 8601 time-value validator.
#ifndef KORVAN_ASN_CONSTRAINTS_H
#define KORVAN_ASN_CONSTRAINTS_H

#include <cstdint>

#include "asn_context.h"
#include "asn_errors.h"

extern "C" {

// Messages of the checker (ids of the runtime's message table).
enum : int {
    MSG_CK_NUMBER_TOO_LARGE = 11,
    MSG_CK_SINGLE_SIGNED = 16,
    MSG_CK_SINGLE_UNSIGNED = 17,
    MSG_CK_SINGLE_REAL = 18,
    MSG_CK_SINGLE_REAL_TEXT = 19,
    MSG_CK_SINGLE_TEXT = 20,
    MSG_CK_SINGLE_VALUE = 21,
    MSG_CK_RANGE_SIGNED = 22,
    MSG_CK_RANGE_UNSIGNED = 23,
    MSG_CK_RANGE_REAL = 24,
    MSG_CK_RANGE_REAL_TEXT = 25,
    MSG_CK_SIZE = 27,
    MSG_CK_ELEMENTS = 28,
    MSG_CK_ALPHABET = 29,
    MSG_CK_MUST_BE_ABSENT = 30,
    MSG_CK_MUST_BE_PRESENT = 31,
    MSG_CK_NOT_IN_SET = 34,
    MSG_CK_RELATION = 35,
    MSG_CK_ENUMERATION = 36,
    MSG_CK_OPEN_TYPE_FIXED = 41,
    MSG_CK_RELEASE_NODE = 48,
    MSG_CK_OID_CONTENTS = 71,
    MSG_CK_OID_TOO_LONG = 80,
    MSG_CK_UNRESOLVED = 125,
    MSG_CK_UTF8 = 136,
    MSG_CK_PATTERN_TEXT = 150,
    MSG_CK_PATTERN_WIDE = 151,
    MSG_CK_NO_PATTERN_HOOK = 152,
    MSG_CK_TIME_SYNTAX = 270,
    MSG_CK_DURATION_RANGE = 271,
    MSG_CK_TIME_RANGE = 272,
    MSG_CK_TIME_COMPONENTS = 273,
    MSG_CK_RECURRENCE_DIGITS = 274,
    MSG_CK_RECURRENCE_MISSING = 281,
};

// Call flags the checker reads.
enum : uint32_t {
    CK_FLAG_RESOLVE_OPEN_TYPES = 0x00002000,
    CK_FLAG_DEFER_OPEN_TYPES = 0x00040000,
    CK_FLAG_WALK_DECODED = 0x00400000,
    CK_FLAG_STRICT = 0x00800000,
    CK_FLAG_UNKNOWN_OBJECTS = 0x01000000,
};

// modeBits that the checker reads besides the constraint stage.
enum : uint32_t { MODE_EMPTY_OID_ALLOWED = 0x400, MODE_TYPE_NUMBERS = 0x100000 };

// Bit of the state's walkBits set while a contained value is walked.
constexpr uint8_t WALK_INSIDE_CONTAINED = 0x04;

// Bit of an object set's flag word: the set is extensible.
constexpr uint32_t OBJECT_SET_EXTENSIBLE = 0x04;

// Constraint data of the permitted-alphabet entries.
struct CkAlphabetSet {  // CK_ALPHABET_SET
    uint32_t base;      // the first character of the 256 the bytes stand for
    int16_t count;
    const unsigned char *bytes;  // sorted
};

// An entry of the inner-subtype table (WITH COMPONENTS), 6 bytes.
enum : uint8_t { PRESENCE_NONE = 0, PRESENCE_ABSENT = 1, PRESENCE_PRESENT = 2, PRESENCE_OPTIONAL = 3 };
enum : uint8_t { INNER_LAST = 0x01, INNER_CONSTRAINED = 0x02 };
constexpr unsigned INNER_ENTRY_SIZE = 6;

// Time settings words (X.680 property settings of the time types). The
// first word's low bits select the form; the other bits depend on it.
enum : uint32_t {
    TS_ANY = 0x01,  // the form is recognised from the text
    TS_DATE = 0x02,
    TS_TIME = 0x04,
    TS_DATE_TIME = 0x08,  // date with this word, time with the next one
    TS_INTERVAL = 0x10,
    TS_RECURRING = 0x20,
    // date words
    TS_YEAR = 0xC0,
    TS_MONTH = 0x100,
    TS_DAY = 0x200,
    TS_WEEK = 0x400,
    TS_CENTURY = 0x800,
    TS_DATE_FORMS = 0xFC0,
    TS_YEAR_BASIC = 0x1000,
    TS_YEAR_PROLEPTIC = 0x2000,
    TS_YEAR_NEGATIVE = 0x4000,
    TS_YEAR_LARGE = 0x8000,  // the next word: the number of year digits
    TS_YEAR_PROPERTIES = 0xF000,
    // time words
    TS_FRACTION = 0x40,  // the next word: the number of fraction digits
    TS_HOURS = 0x80,
    TS_MINUTES = 0x100,
    TS_SECONDS = 0x200,
    TS_TIME_FORMS = 0x3C0,
    TS_LOCAL = 0x400,
    TS_UTC = 0x800,
    TS_DIFFERENCE = 0x1000,
    TS_MIDNIGHT_START = 0x4000,
    TS_MIDNIGHT_END = 0x8000,
    // interval and recurring-interval words
    TS_START = 0x40,
    TS_END = 0x80,
    TS_DURATION = 0x100,
    TS_INTERVAL_TYPES = 0x1C0,
    TS_POINT_DATE = 0x200,
    TS_POINT_TIME = 0x400,
    TS_POINT_DATE_TIME = 0x800,
    TS_RECURRENCE_DIGITS = 0x1000,  // the next word: the number of recurrence digits
};

// --- component-relation bookkeeping -------------------------------------------------

// The value of a component that relations refer to, as registered.
struct RelationValue {
    RelationValue *next;
    uint16_t component;  // component-table index
    const void *value;   // its field; NULL when absent (its DEFAULT when it has one)
    uintptr_t extra;     // decoder: the record handle
    uint32_t owner;      // inner object id, or the level id
    uint8_t outsideSet;  // its own table constraint found no object; the level's relations decide
};

// One at-notation step of a relation, resolved when its value is known.
struct RelationStep {
    RelationStep *next;
    uint16_t component;
    const void *value;
    uintptr_t extra;
    uint32_t owner;
    uint16_t classField;  // the unique field the value must equal
};

// A relation waiting for its outermost value to be complete.
struct RelationCheck {
    RelationCheck *next;
    uint16_t owner;                 // component index, or a type index (element or contained mode)
    void *value;                    // the constrained field
    const unsigned char *encoding;  // decoder: the open type's encoding
    const AsnTypeDesc *desc;        // decoder: the open type's descriptor
    RelationStep *steps;
    PathFrame *frames;  // copies of the path at registration, innermost first
    uint32_t frameCount;
    uint8_t op;    // decoder: the op of the registering entry
    uint8_t mode;  // checker: ckMode at registration
    uint32_t position;
    uint32_t entry;  // the relation entry
};

struct RelationObjectId {
    RelationObjectId *next;
    uint32_t id;
};

// One outermost value of a relation.
struct RelationLevel {
    RelationLevel *parent;
    uint32_t id;
    RelationObjectId *objects;  // newest first
    RelationValue *values;
    RelationCheck *pending;  // in registration order
    RelationLevel *nextInDecode;
};

// --- entries ------------------------------------------------------------------------------

// Checks a whole value of a PDU (or, in type-number mode, of a descriptor
// index) against every constraint of its type: 0 when it satisfies them;
// a violation is raised (the checker's message leaves to the running entry).
int check_constraints(AsnContext *ctx, int type, const void *value);

// Runs one constraint list against the value the frame addresses. mode -1
// (the walk), 0 (nested in an operation) or 1 (the deferred relation pass).
// 0 when the list holds; 1 when it fails while ckNested is set; otherwise a
// failure raises ckError with ckDetail.
int run_constraint_list(AsnContext *ctx, const AsnTypeDesc *desc, PathFrame *frame, uint32_t start, int mode);

// --- open types of a decode (call flag 0x2000) -----------------------------------------

// What entering a relation type changed, for leaving it again.
struct RelationMark {
    RelationLevel *level;  // the level opened, or NULL
    uint32_t savedInner;   // the inner object id before
    uint8_t inner;         // an inner object was entered
};

// Enters the value of a type whose descFlags ask for a relation level (0x0100)
// or an inner object (0x0200). With `keep` the level joins the decode's list
// and outlives the value (its pending open types wait for the end-of-decode
// pass); otherwise leaving releases it.
RelationMark asn_relation_enter(AsnContext *ctx, const AsnTypeDesc *desc, int keep);
void asn_relation_leave(AsnContext *ctx, const AsnTypeDesc *desc, RelationMark mark, int keep);

// Registers a decoded component value that relations refer to (the value
// itself, read through the pointer for a type held by pointer).
void asn_relation_register(AsnContext *ctx, uint16_t component, const void *value);

// Prepares the resolution of a decoded open type (its field holds the kept
// encoding): a check to resolve at once, or NULL when the open type has no
// open-type constraint or waits for the end-of-decode pass (always the case
// with `deferAll`, and when a referenced component has not appeared yet).
RelationCheck *asn_open_type_prepare(AsnContext *ctx, const AsnTypeDesc *desc, void *field, int deferAll);

// The type number a prepared check gives its open type: the fixed type, or
// the type field of the object whose unique field equals the referenced
// value; 0 to keep it an encoding. Message 43 when the number is not a type,
// or when no object of a set that cannot be extended matches.
int32_t asn_open_type_resolve(AsnContext *ctx, const RelationCheck *check);

void asn_relation_check_free(AsnContext *ctx, RelationCheck *check);

// The end-of-decode pass: every deferred open type of the decode, level by
// level in the order they opened, gets its referenced values (message 125
// with detail 2001 for one that never appeared), its type number, and, when
// that is not 0, `decode` of its encoding as that type.
typedef void (*AsnOpenTypeDecode)(AsnContext *ctx, RelationCheck *check, int32_t number, void *arg);
void asn_open_types_pass(AsnContext *ctx, AsnOpenTypeDecode decode, void *arg);

// Records that what the decode's relations refer to in [from, from + size)
// now lies at `to`.
void asn_relations_relocate(AsnContext *ctx, const unsigned char *from, uint32_t size, unsigned char *to);

// Releases every relation level, value and pending check that remains and
// clears the context's relation fields (the state's checkReleaseHook).
void asn_relations_release(AsnContext *ctx);

// Two time texts (kind 78) that denote the same time point or duration.
bool asn_time_values_equal(AsnContext *ctx, const char *a, const char *b);

// The descriptor of a type number as the checker takes it (PDU number, or
// descriptor index in type-number mode); NULL when unknown.
const AsnTypeDesc *asn_check_type(AsnContext *ctx, int type);

}  // extern "C"

#endif
