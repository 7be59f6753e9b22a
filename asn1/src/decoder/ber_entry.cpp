// One decode under BER, DER or CER: the call flags, the argument checks, the
// input and the result area, the outermost value, the contained encodings
// decoded after it, and the clean-up that leaves nothing behind on failure.
// Nested decodes (open types, contained encodings) run inside it.
#include <cstring>

#include "asn_free.h"
#include "asn_memory.h"
#include "asn_trace.h"
#include "ber_decoder.h"

namespace ber {

// Turns the context's work pointer back into the DecodeWork that DecodeScope installs for the
// running decode; relocate_pending checks that pointer for null before calling here, and
// ber_decode_nested checks it before any nested decode.
DecodeWork &work_of(AsnContext *ctx) {
    return *static_cast<DecodeWork *>(ctx->decodeWork);
}

// Relations are relocated whether or not a decode runs; pending records are moved only inside the
// half-open range. Example: from 0x1000, size 0x40, to 0x2000: a record at 0x1010 becomes 0x2010,
// while one at 0x1040 stays put.
void relocate_pending(AsnContext *ctx, const unsigned char *from, uint32_t size, unsigned char *to) {
    asn_relations_relocate(ctx, from, size, to);
    if (!ctx->decodeWork) return;
    for (PendingContained *p = work_of(ctx).pending; p; p = p->next)
        if (p->record >= from && p->record < from + size) p->record = to + (p->record - from);
}

namespace {

// The input window and the memory manager's input state of a decode, kept
// while a nested decode reads another input.
class SavedInput {
public:
    // The snapshot is taken on construction and written back by the destructor, so the outer
    // window is restored even when the nested decode leaves by an AsnLeave exception.
    explicit SavedInput(AsnContext *ctx) : ctx_(ctx), saved_(snapshot(ctx)) {}
    ~SavedInput() { restore(ctx_, saved_); }
    SavedInput(const SavedInput &) = delete;
    SavedInput &operator=(const SavedInput &) = delete;

private:
    struct State {
        const unsigned char *inputBase;
        uint32_t inputPos, inputEnd;
        uint64_t inputWindowOffset;
        int64_t pduBytesLeft;
        uint8_t captureOn;
        uint32_t headerCaptureLength;
        const unsigned char *inputOrigin, *inputStart, *inputCurrent, *inputCallerData;
        uint32_t inputAvailable, inputCallerLength, inputFrameLength;
        unsigned char *inputDecompressed;
        uint32_t decodeFlags;
    };
    static State snapshot(const AsnContext *c) {
        return {c->inputBase,           c->inputPos,         c->inputEnd,
                c->inputWindowOffset,   c->pduBytesLeft,     c->captureOn,
                c->headerCaptureLength, c->inputOrigin,      c->inputStart,
                c->inputCurrent,        c->inputCallerData,  c->inputAvailable,
                c->inputCallerLength,   c->inputFrameLength, c->inputDecompressed,
                c->decodeFlags};
    }
    static void restore(AsnContext *c, const State &s) {
        c->inputBase = s.inputBase;
        c->inputPos = s.inputPos;
        c->inputEnd = s.inputEnd;
        c->inputWindowOffset = s.inputWindowOffset;
        c->pduBytesLeft = s.pduBytesLeft;
        c->captureOn = s.captureOn;
        c->headerCaptureLength = s.headerCaptureLength;
        c->inputOrigin = s.inputOrigin;
        c->inputStart = s.inputStart;
        c->inputCurrent = s.inputCurrent;
        c->inputCallerData = s.inputCallerData;
        c->inputAvailable = s.inputAvailable;
        c->inputCallerLength = s.inputCallerLength;
        c->inputFrameLength = s.inputFrameLength;
        c->inputDecompressed = s.inputDecompressed;
        c->decodeFlags = s.decodeFlags;
    }

    AsnContext *ctx_;
    State saved_;
};

// Opens an input through the memory manager; the window starts at its base.
void open_input(AsnContext *ctx, const unsigned char **data, uint32_t *length) {
    // inputOpen may rewrite *data and *length; the window ends at the length it returns, and
    // offsets restart at zero, so offset() counts from the start of this input only.
    const unsigned char *base = ctx->memOps->inputOpen(ctx, data, length);
    ctx->inputBase = base;
    ctx->inputPos = 0;
    ctx->inputEnd = *length;
    ctx->inputWindowOffset = 0;
    ctx->captureOn = 0;
    ctx->headerCaptureLength = 0;
}

// What a decode changes in its context, restored however it ends.
class DecodeScope {
public:
    // Every field it changes is saved first, except firstError, which is cleared for this decode
    // and left as the decode sets it. decodeWork points at the scope's own work, so nested decodes
    // queue into the same pending and release lists.
    DecodeScope(AsnContext *ctx, uint32_t flags)
        : ctx_(ctx),
          raiseHook_(ctx->raiseHook),
          decoding_(ctx->decodingFlag),
          pdu_(ctx->currentPdu),
          frame_(ctx->currentFrame),
          modeBits_(ctx->modeBits),
          work_(ctx->decodeWork) {
        ctx->raiseHook = asn_raise;
        ctx->decodingFlag = 1;
        ctx->firstError = 0;
        ctx->currentPdu = 0;
        ctx->currentFrame = nullptr;
        if (!ctx->messageBuffer) ctx->messageBuffer = ctx->diagText;
        ctx->messageBuffer[0] = 0;
        // Lenient (or tracing): continuable messages are reported and decoding goes on.
        ctx->modeBits &= ~(MODE_REPORT | MODE_CONSTRAINT_STAGE);
        if (flags & (CALL_TRACE | CALL_LENIENT)) ctx->modeBits |= MODE_REPORT;
        if (ctx->state) {
            depth_ = ctx->state->depth;
            constructed_ = ctx->state->constructedDepth;
        }
        ctx->decodeWork = &work;
    }
    // Of modeBits, only the report and constraint-stage bits are put back; other bits changed
    // during the decode are kept.
    ~DecodeScope() {
        ctx_->raiseHook = raiseHook_;
        ctx_->decodingFlag = decoding_;
        ctx_->currentPdu = pdu_;
        ctx_->currentFrame = frame_;
        ctx_->modeBits = (ctx_->modeBits & ~(MODE_REPORT | MODE_CONSTRAINT_STAGE)) |
                         (modeBits_ & (MODE_REPORT | MODE_CONSTRAINT_STAGE));
        ctx_->decodeWork = work_;
        if (ctx_->state) {
            ctx_->state->depth = depth_;
            ctx_->state->constructedDepth = constructed_;
        }
    }
    DecodeScope(const DecodeScope &) = delete;
    DecodeScope &operator=(const DecodeScope &) = delete;

    DecodeWork work;

private:
    AsnContext *ctx_;
    AsnRaiseFn raiseHook_;
    uint8_t decoding_;
    int32_t pdu_;
    PathFrame *frame_;
    uint32_t modeBits_;
    void *work_;
    uint32_t depth_ = 0;
    uint32_t constructed_ = 0;
};

// A recorded first error takes precedence. Otherwise a quick leave carries a message id whose
// return code is used, and any other leave carries the code itself.
int leave_code(AsnContext *ctx, const AsnLeave &leave) {
    if (ctx->firstError) return ctx->firstError;
    return leave.quick ? asn_message(leave.code)->returnCode : leave.code;
}

// Raises a message before any input is open; its code is the result.
int refuse(AsnContext *ctx, int messageId, uint64_t argument = 0) {
    // asn_raise either leaves by AsnLeave, which is turned into a code, or returns for a
    // continuable message, which then yields that message's return code.
    try {
        asn_raise(ctx, messageId, &argument);
    } catch (const AsnLeave &leave) { return leave_code(ctx, leave); }
    return asn_message(messageId)->returnCode;
}

// Decodes every contained encoding queued by the decode (and those their
// values queue in turn); each encoded form is released after success.
void decode_contained(Decoder &d) {
    AsnContext *ctx = d.ctx();
    DecodeWork &work = work_of(ctx);
    // Decodes run inside this one; the entry takes their call's flags.
    struct NestedMark {
        AsnContextState *state;
        uint8_t saved;
        ~NestedMark() { state->nestedDecode = saved; }
    } mark{ctx->state, ctx->state->nestedDecode};
    // Stays set for the whole loop and is put back by the mark's destructor, even when a contained
    // decode fails.
    ctx->state->nestedDecode = 1;
    // Entries are popped newest first, and a contained value may queue further entries during its
    // own decode. Those are taken by later turns of this loop, so the list is drained last-in
    // first-out until it is empty.
    while (PendingContained *p = work.pending) {
        work.pending = p->next;
        const AsnTypeDesc *desc = p->desc;
        unsigned char *record = p->record;
        // The node is released before decoding, because desc and record were already copied out of
        // it.
        ctx->memOps->blockRelease(ctx, p, 1);
        const AsnComponent *comps = d.table().components + desc->first;
        const AsnTypeDesc *string = d.type(comps[0].type);
        const AsnTypeDesc *contained = d.type(comps[1].type);
        unsigned char *encoded = record + comps[0].offset;
        uint64_t count = asn_read_uint(encoded, string->lengthWidth);
        // A bit string's count is in bits and is rounded up to whole octets. Example: 13 bits
        // gives (13 + 7) / 8 = 2 octets; an octet string's count is already in octets.
        uint32_t octets = static_cast<uint32_t>(string->kind == KIND_BIT_STRING ? (count + 7) / 8 : count);
        unsigned char *data;
        // The pointer to the encoded octets is copied out with memcpy, so the field at dataOffset
        // need not be aligned.
        std::memcpy(&data, encoded + string->dataOffset, sizeof data);
        int savedRules = ctx->rules;
        struct RestoreRules {
            AsnContext *ctx;
            int rules;
            ~RestoreRules() { ctx->rules = rules; }
        } restore{ctx, savedRules};
        // A bound of -1 keeps the current rules. Otherwise ctx->rules is switched for this value
        // only, and RestoreRules puts it back at the end of each turn.
        if (desc->bound != -1) {
            // Contents under other rules: only those of this codec's family decode here.
            if (desc->bound != ASN_BER && desc->bound != ASN_DER && desc->bound != ASN_CER)
                d.fail(MSG_NO_CODEC, reinterpret_cast<uintptr_t>(asn_rules_name(desc->bound)));
            ctx->rules = desc->bound;
        }
        void *value = decode_embedded(d, contained, data, octets, nullptr);
        std::memcpy(record + comps[1].offset, &value, sizeof value);
        if (d.flags() & CALL_TABLE_CONSTRAINTS) resolve_deferred_open_types(d);
        // The encoded form goes once the decode has succeeded.
        queue_release(d, data);
        // Clears the count and the pointer, so the value no longer refers to the block queued for
        // release.
        std::memset(encoded, 0, string->dataOffset + sizeof data);
    }
}

// Nodes are always freed. Their blocks are freed only when `release` is true, which is false when
// the whole result area was discarded and took the blocks with it.
void release_queued(AsnContext *ctx, bool release) {
    DecodeWork &work = work_of(ctx);
    while (ReleaseNode *node = work.release) {
        work.release = node->next;
        if (release) mem_free(ctx, node->block);
        mem_free(ctx, node);
    }
}

}  // namespace

void *decode_embedded(Decoder &outer, const AsnTypeDesc *desc, const unsigned char *data, uint32_t length, void *record,
                      uint32_t *consumed) {
    AsnContext *ctx = outer.ctx();
    SavedInput saved(ctx);
    // The compressed flag is cleared for the inner input only; SavedInput restores decodeFlags
    // afterwards.
    ctx->decodeFlags &= ~FLAG_COMPRESSED;
    // The inner decode keeps the outer call's flags, without the external-in-memory and
    // replaced-outer-tag bits, and is marked as a nested window.
    uint32_t flags = (outer.flags() & ~(CALL_EXTERNAL_IN_MEMORY | CALL_REPLACED_OUTER_TAG)) | CALL_NESTED_WINDOW;
    const unsigned char *input = data;
    open_input(ctx, &input, &length);
    Decoder d(ctx, flags);
    void *value = d.decode_top(desc, record);
    const unsigned char *end;
    ctx->memOps->inputClose(ctx, &end, static_cast<uint32_t>(d.offset()));
    // The count comes from the end pointer that inputClose returns, measured from the caller's
    // data.
    if (consumed) *consumed = static_cast<uint32_t>(end - data);
    return value;
}

}  // namespace ber

using namespace ber;

extern "C" int ber_decode_nested(AsnContext *ctx, int *pdu, const unsigned char **data, AsnBuffer *input, void **value,
                                 void *, void *, uint32_t flags) {
    // Only inside a running decode, whose exit its failures take.
    if (!ctx || !ctx->decodeWork) return ASN_RC_BAD_ARGUMENT;
    // The flags of the running decode's call take precedence; the flags passed here are used only
    // when none were stored.
    Decoder outer(ctx, ctx->decodeCallFlags ? ctx->decodeCallFlags : flags);
    const AsnTypeDesc *desc = pdu ? asn_pdu_descriptor(ctx, *pdu) : nullptr;
    if (!desc) outer.fail(MSG_OPEN_TYPE_UNKNOWN, pdu ? static_cast<uint64_t>(*pdu) : 0);
    if (!input || !value) outer.fail(MSG_BAD_ARGUMENT);
    // A non-null *data overrides the buffer's own data as the start of the input.
    const unsigned char *start = data && *data ? *data : input->data;
    uint32_t consumed = 0;
    *value = decode_embedded(outer, desc, start, input->length, *value, &consumed);
    // On return the buffer's length holds the octets actually consumed, not the octets given.
    input->length = consumed;
    return ctx->firstError;
}

extern "C" int ber_decode_pdu(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    const AsnSpecHeader *table = ctx->specTable;
    // Table-constraint resolution is dropped unless the table carries one of these two flags.
    if (!(table && (table->tableFlags & (TABLE_CHECK_ON_ENCODE | TABLE_KEEP_CHECK_FLAG))))
        flags &= ~CALL_TABLE_CONSTRAINTS;
    // The scope is built before any argument check, so a refused call still restores the context.
    DecodeScope scope(ctx, flags);
    AsnTraceScope trace(ctx, flags & CALL_TRACE);
    if (!table) return refuse(ctx, MSG_NO_TABLE);
    // One PDU in the table: it is the one.
    if (pdu && table->pduCount == 1 && !(ctx->numberingFlags & NUMBERING_DIRECT)) *pdu = 1;
    // With direct numbering, a table of two types also selects PDU 1.
    if (pdu && (ctx->numberingFlags & NUMBERING_DIRECT) && table->typeCount == 2) *pdu = 1;
    const AsnTypeDesc *desc = pdu ? asn_pdu_descriptor(ctx, *pdu) : nullptr;
    if (!desc) return refuse(ctx, MSG_BAD_PDU, pdu ? static_cast<uint64_t>(static_cast<int64_t>(*pdu)) : 0);
    ctx->currentPdu = *pdu;
    Location root(ctx, desc);
    if (table->formatVersion != ASN_TABLE_FORMAT) return refuse(ctx, MSG_BAD_TABLE, ASN_TABLE_FORMAT);
    bool callerMemory = flags & CALL_CALLER_BUFFER;
    if (!valueOut || !in || !in->data) return refuse(ctx, MSG_BAD_ARGUMENT);
    // Lengths above 0x7FFFFFFF are refused because they would not fit the signed 32-bit lengths
    // used in decoding.
    if (in->length > 0x7FFFFFFF) return refuse(ctx, MSG_NEGATIVE_LENGTH, in->length);
    if (callerMemory && (!*valueOut || ctx->resultBufferSize == 0)) return refuse(ctx, MSG_BAD_ARGUMENT);

    const AsnMemoryOps *ops = ctx->memOps;
    bool inputOpen = false, areaOpen = false, sessionOpen = false, complete = false;
    ctx->bytesLeftOver = -1;
    ctx->decodedSize = 0;
    ctx->consumedLength = 0;
    // Stored so that ber_decode_nested can reuse this call's flags, with bit 0x800000 cleared.
    ctx->decodeCallFlags = flags & ~0x800000u;
    void *value = nullptr;
    int result = 0;
    // Running it twice does nothing, because inputOpen is cleared first. It records what is left
    // over in the input and, when the input reports consumption, rewrites in->length.
    auto close_input = [&] {
        if (!inputOpen) return;
        inputOpen = false;
        const unsigned char *end;
        uint32_t left = ops->inputClose(ctx, &end, ctx->consumedLength);
        ctx->bytesLeftOver = static_cast<int32_t>(left);
        if (ctx->inputReportsConsumed) in->length = static_cast<uint32_t>(end - in->data);
    };
    try {
        const unsigned char *data = in->data;
        uint32_t length = in->length;
        open_input(ctx, &data, &length);
        inputOpen = true;
        // The result area uses the caller's buffer and its size when caller memory is requested;
        // otherwise the input length is passed as the size.
        ops->resultBegin(ctx, callerMemory ? *valueOut : nullptr, callerMemory ? ctx->resultBufferSize : length,
                         (flags & CALL_CALLER_SIZE) ? ctx->resultBufferSize : 0);
        areaOpen = true;
        if (!callerMemory) *valueOut = nullptr;
        ops->sessionBegin(ctx);
        sessionOpen = true;
        Decoder decoder(ctx, flags);
        value = decoder.decode_top(desc, nullptr);
        ctx->consumedLength = static_cast<uint32_t>(decoder.offset());
        if (flags & CALL_TABLE_CONSTRAINTS) {
            // The input is closed before deferred open types are resolved.
            close_input();
            resolve_deferred_open_types(decoder);
        }
        result = ctx->firstError;
        if (result == 0) {
            // Contained encodings are decoded only when the outermost value had no error.
            decode_contained(decoder);
            result = ctx->firstError;
        }
        // From here the value is fully built, so on failure the clean-up frees it through freePdu
        // rather than discarding the area.
        complete = true;
        if (result == 0 && !(flags & FLAG_NO_CONSTRAINT_CHECK) && ctx->state && ctx->state->checkHook &&
            (table->tableFlags & TABLE_CHECK_ON_ENCODE)) {
            ctx->modeBits |= MODE_CONSTRAINT_STAGE;
            result = ctx->state->checkHook(ctx, *pdu, value);
            ctx->modeBits &= ~MODE_CONSTRAINT_STAGE;
        }
        close_input();
    } catch (const AsnLeave &leave) {
        result = leave_code(ctx, leave);
        // The position reached is recorded, so close_input in the clean-up reports how far
        // decoding got.
        if (inputOpen) ctx->consumedLength = static_cast<uint32_t>(ctx->inputWindowOffset + ctx->inputPos);
    }
    // Clean-up: a failure while releasing ends the decode at once.
    try {
        close_input();
        if (flags & CALL_TABLE_CONSTRAINTS) asn_relations_release(ctx);
        // Blocks queued for release hang in the value no more: they go with
        // it, unless the whole area is discarded (which takes them too).
        bool releaseQueued = !callerMemory;
        if (result != 0 && areaOpen) {
            // There are three failure paths. A complete value in own memory is freed and the area
            // ended; an incomplete one has its whole area discarded, which also takes the queued
            // blocks; caller memory is only ended.
            if (complete && !callerMemory && value) {
                ops->freePdu(ctx, *pdu, value, table);
                ops->resultEnd(ctx, nullptr);
            } else if (!callerMemory) {
                ops->resultDiscard(ctx);
                releaseQueued = false;
            } else {
                ops->resultEnd(ctx, nullptr);
            }
            areaOpen = false;
        }
        // Only a successful decode reaches this with the area still open, and it records the
        // decoded size.
        if (areaOpen) ctx->decodedSize = ops->resultEnd(ctx, nullptr);
        release_queued(ctx, releaseQueued);
        if (sessionOpen) ops->sessionEnd(ctx);
    } catch (const AsnLeave &) { return ASN_RC_INTERNAL; }
    // The value is handed out only on success. On failure a caller's buffer pointer is left as
    // given, and own memory yields a null pointer.
    if (result == 0)
        *valueOut = value;
    else if (!callerMemory)
        *valueOut = nullptr;
    return result;
}
