// The runtime context: the record that binds a schema table, the
// encoding rules, the call flags, the allocator and memory manager, the
// diagnostic state and the working state of one thread's runtime calls.
#ifndef KORVAN_ASN_CONTEXT_H
#define KORVAN_ASN_CONTEXT_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "asn_table.h"
#include "asn_trace_state.h"
#include "asn_values.h"

extern "C" {

struct AsnContext;
struct AsnMemoryOps;
struct AsnAllocTable;
struct PathFrame;
struct RelationLevel;

// Encoding rules codes.
enum AsnRules : int32_t {
    ASN_BER = 0,
    ASN_PER_ALIGNED = 1,
    ASN_PER_UNALIGNED = 2,
    ASN_DER = 3,
    ASN_ECN = 4,
    ASN_XER = 5,
    ASN_CXER = 6,
    ASN_CER = 7,
    ASN_EXER = 8,
};

// Rules-availability map bits.
enum : uint32_t {
    MAP_BER = 0,
    MAP_PER_ALIGNED = 1,
    MAP_PER_UNALIGNED = 2,
    MAP_DER = 3,
    MAP_XER = 4,
    MAP_CXER = 5,
    MAP_CER = 7,
    MAP_EXER = 8,
    MAP_PER_EITHER = 10,
};

// Call flags of the encode and decode entries that this layer interprets.
enum : uint32_t {
    FLAG_NO_CRASH_TRAP = 0x00000200,
    FLAG_RELAXED_BER = 0x00000400,
    FLAG_NO_CONSTRAINT_CHECK = 0x00000800,
    FLAG_CALLER_BUFFER_VALUES = 0x00001000,
    FLAG_TRAP_OFF_REQUEST = 0x00020000,
    FLAG_COPY_WITHOUT_ENCODINGS = 0x00080000,  // a copy leaves open types' encodings out
    FLAG_COPY_WITHOUT_DECODED = 0x00100000,    // a copy leaves decoded and contained values out
    FLAG_COMPRESSED = 0x40000000,
    FLAG_CLEARS_RELAXED = 0x20000000,
    FLAG_IMPLIES_400000 = 0x00400000,
};

// Context mode bits.
enum : uint32_t {
    MODE_HANDLING_FAULT = 0x00000002,
    MODE_TRACE_ACTIVE = 0x00000008,
    MODE_REPORT = 0x00000010,
    MODE_TRACE_FORWARDS = 0x00000020,  // the encoder fills forwards: trace records print at once
    MODE_CONSTRAINT_STAGE = 0x00002000,
    MODE_OBJECT_SETS_LINKED = 0x00004000,
    MODE_COPY = 0x00020000,
    MODE_DER_ENABLED = 0x00040000,
    MODE_CER_ENABLED = 0x00080000,
    MODE_KEEP_RAISE_HOOK = 0x00100000,
};

enum : uint16_t { NUMBERING_DIRECT = 0x0002 };

using AsnAllocFn = void *(*)(size_t size);
using AsnReallocFn = void *(*)(void *block, size_t size);
using AsnFreeFn = void (*)(void *block);
using AsnHookAlloc = void *(*)(AsnContext *ctx, size_t size);
using AsnHookRelease = void (*)(AsnContext *ctx, void *block);
using AsnHookRealloc = void *(*)(AsnContext *ctx, void *block, size_t size);
using AsnRaiseFn = void (*)(AsnContext *ctx, int messageId, const void *argument);
using AsnErrorCallback = void (*)(AsnContext *ctx, int messageId, const void *argument);
using AsnPrintFn = int (*)(void *stream, const char *format, ...);
using AsnCompressFn = int (*)(AsnContext *ctx, void *destination, uint32_t *destinationSize, const void *source,
                              uint32_t sourceSize, void *argument);

// Rules-availability map: bit n set = rules n available.
struct AsnRulesMap {
    uint32_t bitCount;
    const uint8_t *bits;
};

// Encode and decode entries of one family of rules (filled by the module link).
using AsnEncodeFn = int (*)(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out, uint32_t flags);
using AsnDecodeFn = int (*)(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags);
struct AsnCodecFamily {
    AsnEncodeFn encode;
    AsnDecodeFn decode;
};

using AsnCheckFn = int (*)(AsnContext *ctx, int pdu, const void *value);
// Entry hook callbacks and the copy walker's open-type hook (0 = accept).
using AsnBeforeEncodeHook = void (*)(AsnContext *ctx, int pdu, const void *value);
using AsnAfterDecodeHook = void (*)(void **valueOut, AsnContext *ctx, int pdu, void *value);
using AsnOpenTypeCopyHook = int (*)(AsnContext *ctx, const void *source, void *target);
using AsnCompareFn = int (*)(AsnContext *ctx, int pdu, const void *a, const void *b);

// Process-wide codec table: one entry per family of rules, plus the BER
// family's nested-decode hook, the checker and compare.
struct AsnCodecTable {
    AsnCodecFamily ber;
    AsnCodecFamily per;
    AsnCodecFamily xer;
    AsnCodecFamily exer;
    int (*berNestedDecode)(AsnContext *ctx, int *pdu, const unsigned char **data, AsnBuffer *input, void **value,
                           void *unused1, void *unused2, uint32_t flags);
    AsnCheckFn check;
    AsnCompareFn compare;
    void *compareHook;
};
extern AsnCodecTable asn_codec_table;

// Working record of a context, allocated at initialisation and copied for
// every context copied from it.
struct AsnContextState {
    void (*releaseHook)(AsnContext *ctx);
    AsnCheckFn checkHook;
    void (*checkReleaseHook)(AsnContext *ctx);
    uint16_t tableFlags;
    uint8_t ownRulesMap[2];  // the default map's bytes
    AsnRulesMap rulesMap;
    const AsnListLayout *listLayout;
    uint32_t hookFlags;
    AsnBeforeEncodeHook beforeEncodeHook;
    AsnAfterDecodeHook afterDecodeHook;
    AsnOpenTypeCopyHook openTypeCopyHook;
    uint8_t nestedCopy;     // the copy walker is copying an open type's value
    uint8_t nestedDecode;   // a decode runs inside another one
    void *sharedBlocks[2];  // blocks of the link, owned by the initialised context
    uint32_t reentrancy;
    void *typeWork;  // per-type work array and its entry count
    uint32_t typeWorkCount;
    // compression hooks: nothing in the library sets them
    AsnCompressFn compressHook;
    AsnCompressFn decompressHook;
    void *compressBoundHook;
    void *compressArg;
    // nesting limits (0 = none) and counters
    uint32_t depthLimit;
    uint32_t depth;
    uint32_t constructedLimit;
    uint32_t constructedDepth;
    uint8_t trackMaximum;
    uint32_t maximumSeen;
    // diagnostics
    int32_t lastMessage;
    int32_t openTypePosition[2];
    uint8_t walkBits;  // bit 2: values are plain (contained walk)
    uint8_t lenient;   // NULL pointer values give the frame's verdict
    const char *const *nameTable;
    uint8_t callScratch;
    // constraint checker: the decode's first and last relation levels, what
    // the decode registered or deferred (bit 0 relation values, bit 1
    // deferred open types), the time settings table of the time-value checks,
    // and the hooks of extensions this library does not contain (NULL here)
    RelationLevel *relationFirstLevel;
    RelationLevel *relationLastLevel;
    uint8_t relationMarks;
    const uint32_t *timeSettings;
    uint32_t timeSettingsCount;
    int (*patternHook)(AsnContext *ctx, uintptr_t argument, const uint32_t *characters, uint32_t count);
    int (*realHook)(AsnContext *ctx, const void *value, const void *bounds, unsigned valueWidth, unsigned boundWidth,
                    int range);
    int (*traceVprintf)(AsnContext *ctx, const char *format, va_list args);
    char timeMessage[256];  // the text of the last time-value syntax message
};

// Registry of items the caller owns: pointers the free walker never releases.
struct AsnOwnedItem {
    AsnOwnedItem *next;
    uint32_t kind;  // 1 and 2: the item's first word points at memory
    void *pointer;
};

struct AsnContext {
    // allocation hooks (copied between contexts)
    AsnAllocFn allocFn;
    AsnReallocFn reallocFn;
    AsnFreeFn freeFn;
    uintptr_t userWord;
    const AsnSpecHeader *specTable;
    int32_t rules;
    uint32_t encodeFlags;
    uint32_t decodeFlags;
    uint32_t memoryFlags;
    AsnObjectSetDesc *objectSets;
    int32_t linkStatus;
    uint32_t modeBits;
    uint16_t numberingFlags;
    uint8_t typeIndexMode;  // 0x02: PDU numbers are 0-based type indexes
    void *threadRegistry;
    const AsnMemoryOps *memOps;
    const uint32_t *objectSetFlags;
    AsnAllocFn stateAllocate;
    AsnFreeFn stateRelease;
    AsnContextState *state;

    // diagnostics and the raise
    AsnRaiseFn raiseHook;
    void *jumpTarget;
    const AsnErrorCallback *errorHook;  // record whose first word is the callback
    char *messageBuffer;
    char diagText[512];
    PathFrame *currentFrame;
    int32_t currentPdu;
    uint8_t decodingFlag;
    int32_t firstError;
    int32_t firstErrorPer;
    uint32_t relaxFlags;
    uint32_t
        timeOptions;     // encoding of UTCTime and GeneralizedTime: 0x02, 0x04 drop zero seconds, 0x20 UTCTime offsets
    uint32_t direction;  // 4 while copying
    uint32_t resultBufferSize;

    // constraint checker working fields
    uint32_t ckError;
    const void *ckDetail;
    int64_t ckNumber;
    char ckText[25];
    uint8_t ckNested;
    uint8_t ckMode;
    uint8_t ckInContained;
    uint32_t ckBase;
    uint32_t ckCallFlags;  // flags of the call the check runs in
    void *ckPending;       // the relation check of the deferred pass
    // component-relation bookkeeping of the running check or decode
    RelationLevel *relationLevel;
    uint32_t relationNextId;
    uint32_t relationInnerId;

    // trace output and value display
    AsnTraceState trace;

    // memory manager
    uint32_t displayLimit;
    uint32_t blockSize;
    uint32_t furtherWord;
    void *traceFile;
    AsnPrintFn printHook;
    AsnHookAlloc hookAllocate;
    AsnHookRelease hookRelease;
    AsnHookRealloc hookReallocate;
    // input
    const unsigned char *inputOrigin;
    uint32_t inputAvailable;
    const unsigned char *inputStart;
    const unsigned char *inputCurrent;
    uint32_t inputCallerLength;
    unsigned char *inputDecompressed;
    uint32_t inputFrameLength;
    const unsigned char *inputCallerData;
    // decoded-value area
    uint8_t resultInCallerBuffer;
    unsigned char *resultCursor;
    uint32_t resultCapacity;
    uint32_t resultLimit;
    uint32_t resultHandedOut;
    uint32_t alignment;
    uint32_t blockHeaderSize;
    AsnAllocTable *areaTables;
    // individually freeable work blocks
    AsnAllocTable *sessionTables;
    // word stack
    AsnAllocTable *stackTable;
    uint32_t stackChunkBytes;
    uint32_t stackChunkWords;
    uint32_t stackEntry;
    uint32_t stackWord;
    // encoder output
    AsnAllocTable *outputTables;
    unsigned char *outputBuffer;
    uint32_t outputSize;
    // BER decoder: the window of the running decode and the outermost value's budget
    const unsigned char *inputBase;
    uint32_t inputPos;
    uint32_t inputEnd;
    uint64_t inputWindowOffset;  // octets of the input before this window
    int64_t pduBytesLeft;        // -1: no limit yet
    unsigned char headerCapture[130];
    uint32_t headerCaptureLength;
    uint8_t captureOn;
    uint8_t inputReportsConsumed;  // the caller's input record gets the consumed length
    uint32_t decodeCallFlags;
    int32_t bytesLeftOver;  // input octets after the value, -1 when not known
    uint32_t decodedSize;
    uint32_t consumedLength;
    void *decodeWork;
    // free walk
    void (*releaseBlock)(AsnContext *ctx, void *block);
    const AsnSpecHeader *freeTable;
    AsnOwnedItem *ownedItems;
    uint32_t ownedOptions;  // 0x10000: test pointers against the owned items
    uint32_t ownedCounts[2];
};

// Context operations.
int asn_init_context(AsnContext *ctx, const AsnSpecHeader *table);
int asn_copy_context(const AsnContext *from, AsnContext *to);
void asn_term_context(AsnContext *ctx);
int asn_set_rules(AsnContext *ctx, int rules);
int asn_set_encode_flags(AsnContext *ctx, uint32_t flags);
int asn_set_decode_flags(AsnContext *ctx, uint32_t flags);
int asn_set_flags(AsnContext *ctx, uint32_t flags);
int64_t asn_get_flags(AsnContext *ctx);
const char *asn_rules_name(int rules);
bool asn_rules_available(const AsnContext *ctx, unsigned bit);

// Descriptor of a PDU number, NULL when the number is not in the table.
const AsnTypeDesc *asn_pdu_descriptor(const AsnContext *ctx, int pdu);

// Module link of the library's table and the object-set parts.
void asn_link_module(AsnContext *ctx);

// Field readers shared by every walker.
uint64_t asn_read_uint(const void *field, unsigned width);
int asn_presence_bit(const void *presenceField, unsigned bit, unsigned width);

// Allocation through the hooks registered with the memory manager.
void *asn_hook_alloc(AsnContext *ctx, size_t size);
void asn_hook_free(AsnContext *ctx, void *block);

}  // extern "C"

// Reads a native integer field by the one width rule of every walker: below
// 2 bytes one byte, below 4 two, below 8 four, else eight.
template <class T1, class T2, class T4, class T8>
auto asn_read_width(const void *field, unsigned width) {
    auto read = [field](auto value) {
        std::memcpy(&value, field, sizeof value);
        return value;
    };
    using Wide = decltype(T8{} + 0);
    if (width < 2) return static_cast<Wide>(read(T1{}));
    if (width < 4) return static_cast<Wide>(read(T2{}));
    if (width < 8) return static_cast<Wide>(read(T4{}));
    return static_cast<Wide>(read(T8{}));
}

extern "C" {

// Default depth limits set at initialisation: a hostile value nested without
// end must not exhaust the stack of whoever decodes it. The general limit
// counts segments of constructed strings nested in one another.
constexpr uint32_t ASN_DEFAULT_DEPTH_LIMIT = 10;
constexpr uint32_t ASN_DEFAULT_CONSTRUCTED_LIMIT = 64;

}  // extern "C"

#endif
