// Runtime return codes, the numbered message table and the raise: every layer
// of the runtime reports a failure by raising a message id; the running entry
// gets control back with the message's return code.
#ifndef KORVAN_ASN_ERRORS_H
#define KORVAN_ASN_ERRORS_H

#include <cstdint>

#include "asn_context.h"

extern "C" {

enum AsnReturnCode : int32_t {
    ASN_RC_OK = 0,
    ASN_RC_BUFFER_FULL = 1,
    ASN_RC_NEGATIVE_UNSIGNED = 2,
    ASN_RC_BAD_PDU = 3,
    ASN_RC_MORE_INPUT = 4,
    ASN_RC_DATA_ERROR = 5,
    ASN_RC_BAD_ARGUMENT = 6,
    ASN_RC_BAD_TABLE = 7,
    ASN_RC_OUT_OF_MEMORY = 8,
    ASN_RC_COMPONENT_ERROR = 9,
    ASN_RC_LIMIT = 10,
    ASN_RC_BAD_VALUE = 11,
    ASN_RC_BAD_TIME = 12,
    ASN_RC_ACCESS_FAULT = 14,
    ASN_RC_BAD_FIELD_SIZE = 15,
    ASN_RC_TOO_MANY = 16,
    ASN_RC_CONSTRAINT = 17,
    ASN_RC_INTERNAL = 18,
    ASN_RC_SIGNAL_SETUP = 19,
    ASN_RC_NO_TABLE = 20,
    ASN_RC_RULES_UNKNOWN = 22,
    ASN_RC_RULES_UNAVAILABLE = 23,
    ASN_RC_KIND_NOT_LINKED = 32,
    ASN_RC_BAD_PDU_INDEX = 33,
    ASN_RC_NO_COMPARE = 37,
    ASN_RC_RULES_NOT_LINKED = 39,
    ASN_RC_HOOK_REFUSED = 40,
    ASN_RC_BAD_TYPE_NUMBER = 44,
};

// Argument kinds of a message row (bits 0-3 of its flags).
enum : uint32_t {
    ARG_NONE = 0,
    ARG_COMPONENT = 1,  // current component's name, else the 32-bit number given
    ARG_TAGS = 2,       // one or two tag codes in a 32-bit word
    ARG_INT64 = 3,      // 64-bit integer, low word first
    ARG_UINT64 = 4,
    ARG_DOUBLE = 5,
    ARG_TEXT = 6,
    ARG_CHARACTER = 7,  // character code as a 64-bit number
    ARG_TEXT_QUOTED = 8,
    MSG_ALWAYS_LEAVES = 0x20,
    MSG_NO_LOCATION = 0x40,
};

struct AsnMessage {
    const char *text;
    int32_t returnCode;
    uint32_t flags;
};

// Messages raised by this library's layers (ids of the message table).
enum AsnMessageId : int {
    MSG_BUFFER_FULL = 1,
    MSG_BAD_PDU = 3,
    MSG_BAD_ARGUMENT = 4,
    MSG_BAD_TABLE = 6,
    MSG_OUT_OF_MEMORY = 7,
    MSG_DER_TIME = 9,
    MSG_FAULT = 10,
    MSG_USER_CONSTRAINT = 15,
    MSG_OPEN_COPY_FAILED = 32,
    MSG_OPEN_HOOK_REFUSED = 33,
    MSG_NOT_IN_OBJECT_SET = 35,
    MSG_NO_TABLE = 37,
    MSG_OPEN_TYPE_UNKNOWN = 43,
    MSG_MORE_INPUT = 45,
    MSG_ZERO_ALLOCATION = 46,
    MSG_ALLOCATION_TOO_LARGE = 47,
    MSG_INCONSISTENT_CALL = 49,
    MSG_INTERNAL = 50,
    MSG_RULES_UNKNOWN = 51,
    MSG_NO_CODEC = 53,
    MSG_MEMORY_KIND_8 = 70,
    MSG_NULL_VALUE = 72,
    MSG_NOT_IN_BUILD_CHECKER = 38,
    MSG_NOT_IN_BUILD_COMPARE = 61,
    MSG_TIME_MALFORMED = 73,
    MSG_TIME_MONTH = 74,
    MSG_TIME_DAY = 75,
    MSG_TIME_HOUR = 76,
    MSG_TIME_MINUTE = 77,
    MSG_TIME_SECOND = 78,
    MSG_TIME_FRACTION = 79,
    MSG_TAG_NUMBER_TOO_LARGE = 93,
    MSG_BAD_FIELD_WIDTH = 102,
    MSG_BAD_COMPRESSION_FRAME = 107,
    MSG_MEMORY_KIND_7 = 140,
    MSG_DEPTH_LIMIT = 180,
    MSG_CONSTRUCTED_DEPTH_LIMIT = 181,
    MSG_NO_COMPRESSION_HOOK = 251,
    MSG_COMPRESSION_HOOK_FAILED = 252,
    MSG_TIME_VALUE = 276,
    MSG_LAST = 281,
};

// Diagnostic path record: one frame per value being walked.
struct PathFrame {
    PathFrame *parent;
    const char *componentName;
    const char *typeName;
    int32_t elementNumber;
    AsnContext *ctx;
    void *base;
    uint32_t reserved;
    uint32_t offset;
    uint32_t size;
    uint8_t kind;  // 0 value, 1 element of a list, 2 and 3 check frames
    uint8_t absentResult;
};

// The row of a message id; unknown ids get a row that leaves with code 18.
const AsnMessage *asn_message(int messageId);

// Writes the diagnostic text of a message (at most 512 bytes with the NUL).
int asn_format_message(AsnContext *ctx, int messageId, char *out, int pduNumber, const void *argument);

// The raise of the decode and encode entries; leaves unless the message is
// continuable in report mode.
void asn_raise(AsnContext *ctx, int messageId, const void *argument);
// The raise of the copy and compare entries: leaves with the id, no text.
void asn_raise_quick(AsnContext *ctx, int messageId, const void *argument);
// Raises through the context's installed raise (asn_raise when none).
void asn_raise_via(AsnContext *ctx, int messageId, const void *argument);
// Pointer to the context's diagnostic text area; NULL for NULL.
const char *asn_diag_text(AsnContext *ctx);

}  // extern "C"

// How a raise leaves: the runtime unwinds to the running entry by this
// exception, which never crosses an exported function.
struct AsnLeave {
    int code;  // return code (or the message id for a quick raise)
    bool quick;
};

// Runs one runtime step with a raise in place and returns 0 or the code of
// the message that left. The previous raise hook is restored afterwards.
template <class Step>
int asn_guarded(AsnContext *ctx, Step &&step) {
    AsnRaiseFn saved = ctx->raiseHook;
    if (saved == nullptr) ctx->raiseHook = asn_raise;
    int result = 0;
    try {
        step();
    } catch (const AsnLeave &leave) { result = leave.quick ? asn_message(leave.code)->returnCode : leave.code; }
    ctx->raiseHook = saved;
    return result;
}

#endif
