// One encode under BER, DER or CER: the PDU, the direction of filling, the
// caller's buffer or the manager's chunks, the octet writers, and the
// clean-up that leaves nothing behind after a failure.
#include <algorithm>

#include "asn_ber_header.h"
#include "asn_memory.h"
#include "asn_trace.h"
#include "ber_encoder.h"

namespace ber_encoder {

Encoder::Encoder(AsnContext *ctx, uint32_t callFlags, bool forwards)
    : ctx_(ctx), callFlags_(callFlags), forwards_(forwards) {}

const AsnTypeDesc *Encoder::type(unsigned index) const {
    if (index >= table().typeCount) fail(MSG_KIND_UNKNOWN);
    return table().types + index;
}

std::span<const uint16_t> Encoder::tag_list(const AsnTypeDesc *desc) const {
    const uint16_t *list = table().tagPool + desc->tagsIndex;
    return {list + 1, list[0]};
}

void Encoder::fail(int messageId, uint64_t argument) const {
    asn_raise_via(ctx_, messageId, &argument);
    throw AsnLeave{asn_message(messageId)->returnCode, false};
}

void Encoder::resume(unsigned char *chunk, uint32_t size) {
    outBase_ = chunk;
    outSize_ = size;
    outPos_ = forwards_ ? 0 : size;
}

void Encoder::open(unsigned char *buffer, uint32_t size) {
    outChunks_ = buffer;
    outSize_ = size;
    unsigned char *first = ctx_->memOps->outputBegin(ctx_, &outChunks_, &outSize_, forwards_);
    resume(first, outSize_);
}

uint32_t Encoder::finish(bool atStart, unsigned char **data) {
    uint32_t length = ctx_->memOps->outputFinish(ctx_, &outChunks_, used_in_chunk(), atStart);
    *data = static_cast<unsigned char *>(outChunks_);
    outBase_ = nullptr;
    outChunks_ = nullptr;
    return length;
}

void Encoder::next_chunk() {
    uint32_t size = 0;
    unsigned char *chunk = ctx_->memOps->outputNextChunk(ctx_, &outChunks_, used_in_chunk(), &size);
    resume(chunk, size);
}

uint32_t Encoder::put_octets(const unsigned char *octets, uint32_t n) {
    if (measuring()) {
        if (uint64_t{measured_} + n > UINT32_MAX) fail(MSG_LENGTH_TOO_LARGE, n);
        measured_ += n;
        return n;
    }
    uint32_t left = n;
    while (left) {
        if (forwards_) {
            if (outPos_ == outSize_) next_chunk();
            uint32_t k = std::min(left, outSize_ - outPos_);
            std::memcpy(outBase_ + outPos_, octets + (n - left), k);
            outPos_ += k;
            left -= k;
        } else {
            if (outPos_ == 0) next_chunk();
            uint32_t k = std::min(left, outPos_);
            outPos_ -= k;
            std::memcpy(outBase_ + outPos_, octets + left - k, k);
            left -= k;
        }
    }
    return n;
}

uint32_t Encoder::put_octet(unsigned char octet) {
    return put_octets(&octet, 1);
}

uint32_t Encoder::put_signed(unsigned count, int64_t value) {
    unsigned char octets[9];
    for (unsigned i = 0; i < count; ++i) {
        unsigned shift = 8 * (count - 1 - i);
        octets[i] = static_cast<unsigned char>(shift >= 64 ? (value < 0 ? 0xFF : 0) : value >> shift);
    }
    return put_octets(octets, count);
}

uint32_t Encoder::put_unsigned(unsigned count, uint64_t value) {
    unsigned char octets[9];
    for (unsigned i = 0; i < count; ++i) {
        unsigned shift = 8 * (count - 1 - i);
        octets[i] = static_cast<unsigned char>(shift >= 64 ? 0 : value >> shift);
    }
    return put_octets(octets, count);
}

uint32_t Encoder::put_tag(uint16_t tag, bool constructed) {
    unsigned char header[BER_HEADER_MAX];
    uint32_t n = ber_tag_octets(tag, constructed, header + sizeof header);
    return put_octets(header + sizeof header - n, n);
}

uint32_t Encoder::put_length(uint64_t length) {
    if (length > UINT32_MAX) fail(MSG_LENGTH_TOO_LARGE, length);
    unsigned char header[BER_HEADER_MAX];
    uint32_t n = ber_length_octets(static_cast<int64_t>(length), header + sizeof header);
    return put_octets(header + sizeof header - n, n);
}

uint32_t Encoder::put_external(const void *handle, uint32_t n, bool mustExist) {
    if (!handle) {
        if (mustExist) fail(MSG_NULL_VALUE, 0);
        return 0;
    }
    if (measuring()) return put_octets(nullptr, n);
    auto *source = static_cast<const unsigned char *>(handle);
    uint32_t used = used_in_chunk();
    unsigned char *chunk = ctx_->memOps->outputWrite(ctx_, &source, &outChunks_, &used, n);
    resume(chunk, used);
    return n;
}

void Encoder::level_push() {
    uint32_t size = 0;
    unsigned char *chunk = ctx_->memOps->levelPush(ctx_, &outChunks_, used_in_chunk(), &size);
    resume(chunk, size);
}

void Encoder::level_join() {
    uint32_t size = 0;
    unsigned char *chunk = ctx_->memOps->levelJoin(ctx_, nullptr, used_in_chunk(), &size);
    resume(chunk, size);
}

void Encoder::level_sort_merge(uint32_t mask) {
    void *collecting = ctx_->memOps->levelPop(ctx_, nullptr, used_in_chunk());
    ctx_->memOps->sortEncodings(ctx_, collecting, mask);
    uint32_t room = 0;
    unsigned char *chunk = ctx_->memOps->levelMerge(ctx_, &outChunks_, nullptr, &room);
    resume(chunk, room);
}

uint32_t Encoder::list_count(const void *firstNode) {
    ctx_->memOps->push(ctx_, 0);
    uint32_t count = 0;
    for (const void *node = firstNode; node; node = read_pointer(node)) {
        ctx_->memOps->push(ctx_, reinterpret_cast<uintptr_t>(node));
        ++count;
        if (ctx_->currentFrame) ctx_->currentFrame->elementNumber = static_cast<int32_t>(count);
    }
    return count;
}

const unsigned char *Encoder::list_pop() {
    uintptr_t word = 0;
    ctx_->memOps->pop(ctx_, &word, nullptr);
    return reinterpret_cast<const unsigned char *>(word);
}

const char *component_name(const Encoder &e, const AsnComponent &comp) {
    if (!(comp.compFlags & COMP_NAMED)) return nullptr;
    return static_cast<const char *>(e.table().values[comp.nameIndex].pointer);
}

const AsnTypeDesc *pdu_type(const Encoder &e, int64_t pdu) {
    if (pdu < INT32_MIN || pdu > INT32_MAX) return nullptr;
    return asn_pdu_descriptor(e.ctx(), static_cast<int>(pdu));
}

void check_size(const Encoder &e, const AsnTypeDesc *desc, uint64_t count, bool inlineLayout) {
    if (!(desc->descFlags & DESC_SIZE_BOUND) || desc->bound < 0 || count <= static_cast<uint64_t>(desc->bound)) return;
    bool checked = !(desc->descFlags & DESC_EXTENSIBLE) && !e.checks_off() && (desc->descFlags & DESC_CONSTRAINED);
    if (checked || inlineLayout) e.fail(MSG_TOO_MANY, count);
}

}  // namespace ber_encoder

namespace {

using namespace ber_encoder;

// Restores what an encode changes in its context, however it ends.
class EncodeScope {
public:
    explicit EncodeScope(AsnContext *ctx)
        : ctx_(ctx),
          raiseHook_(ctx->raiseHook),
          decoding_(ctx->decodingFlag),
          pdu_(ctx->currentPdu),
          frame_(ctx->currentFrame),
          rules_(ctx->rules),
          forwardsBit_(ctx->modeBits & MODE_TRACE_FORWARDS) {
        ctx->raiseHook = asn_raise;
        ctx->decodingFlag = 0;
        ctx->firstError = 0;
        if (!ctx->messageBuffer) ctx->messageBuffer = ctx->diagText;
        ctx->messageBuffer[0] = 0;
    }
    ~EncodeScope() {
        ctx_->raiseHook = raiseHook_;
        ctx_->decodingFlag = decoding_;
        ctx_->currentPdu = pdu_;
        ctx_->currentFrame = frame_;
        ctx_->rules = rules_;
        ctx_->modeBits &= ~(uint32_t{MODE_DER_MEASURED} | MODE_CONSTRAINT_STAGE | MODE_REPORT | MODE_TRACE_FORWARDS);
        ctx_->modeBits |= reportBit_ | forwardsBit_;
    }
    void set_report(bool on) {
        reportBit_ = ctx_->modeBits & MODE_REPORT;
        ctx_->modeBits = on ? ctx_->modeBits | MODE_REPORT : ctx_->modeBits & ~MODE_REPORT;
    }
    EncodeScope(const EncodeScope &) = delete;
    EncodeScope &operator=(const EncodeScope &) = delete;

private:
    AsnContext *ctx_;
    AsnRaiseFn raiseHook_;
    uint8_t decoding_;
    int32_t pdu_;
    PathFrame *frame_;
    int32_t rules_;
    uint32_t forwardsBit_;
    uint32_t reportBit_ = 0;
};

// Where the output goes and which way it is filled.
struct Placement {
    bool forwards;
    bool callerBuffer;
    bool atStart;  // the finished encoding is moved to the buffer's start
};

Placement choose_placement(const AsnContext *ctx, const AsnTypeDesc *desc, const AsnBuffer *out, uint32_t flags) {
    Placement p{};
    if (ctx->rules == ASN_DER)
        p.forwards = false;
    else if (ctx->rules == ASN_CER)
        p.forwards = true;
    else if (flags & ENC_INDEFINITE)
        p.forwards = true;
    else
        p.forwards = !(flags & ENC_DEFINITE) && !(desc->descFlags & DESC_DEFINITE_LENGTHS);
    p.callerBuffer = (flags & ENC_CALLER_BUFFER) && out->data;
    if (p.callerBuffer)
        p.atStart = !((p.forwards && (flags & ENC_MOVE_TO_END)) || (!p.forwards && !(flags & ENC_MOVE_TO_START)));
    return p;
}

int leave_code(AsnContext *ctx, const AsnLeave &leave) {
    if (ctx->firstError) return ctx->firstError;
    return leave.quick ? asn_message(leave.code)->returnCode : leave.code;
}

// The constraint stage before the output is opened: the checker, when it is
// linked and the table asks for checks on encode.
void check_constraints(AsnContext *ctx, int pdu, const void *value, uint32_t flags) {
    AsnContextState *state = ctx->state;
    if ((flags & FLAG_NO_CONSTRAINT_CHECK) || !state || !state->checkHook ||
        !(ctx->specTable->tableFlags & TABLE_CHECK_ON_ENCODE))
        return;
    ctx->modeBits |= MODE_CONSTRAINT_STAGE;
    int rc = state->checkHook(ctx, pdu, value);
    if (state->checkReleaseHook) state->checkReleaseHook(ctx);
    ctx->modeBits &= ~MODE_CONSTRAINT_STAGE;
    if (rc != 0) throw AsnLeave{rc, false};
}

}  // namespace

extern "C" int ber_encode_pdu(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out, uint32_t flags) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    EncodeScope scope(ctx);
    bool measuring = ctx->encodeFlags & ENC_MEASURE;
    bool derMeasured = measuring && ctx->rules == ASN_DER;
    if (derMeasured) {
        // A measurement counts the BER form, never below the DER length.
        ctx->modeBits |= MODE_DER_MEASURED;
        ctx->rules = ASN_BER;
    }
    scope.set_report(flags & (ENC_DEFINITE | ENC_TRACE));
    AsnTraceScope trace(ctx, flags & ENC_TRACE);
    PathFrame root{};
    root.ctx = ctx;
    root.kind = 2;
    root.parent = ctx->currentFrame;
    ctx->currentFrame = &root;
    bool sessionOpen = false;
    int result = 0;
    try {
        if (!out || !value) {
            uint64_t none = 0;
            asn_raise_via(ctx, MSG_BAD_ARGUMENT, &none);
        }
        if (ctx->specTable->formatVersion != ASN_TABLE_FORMAT) {
            uint64_t expected = ASN_TABLE_FORMAT;
            asn_raise_via(ctx, MSG_BAD_TABLE, &expected);
        }
        ctx->currentPdu = pdu;
        const AsnTypeDesc *desc = asn_pdu_descriptor(ctx, pdu);
        if (!desc) {
            uint64_t number = static_cast<uint64_t>(static_cast<int64_t>(pdu));
            asn_raise_via(ctx, MSG_BAD_PDU, &number);
        }
        ctx->memOps->sessionBegin(ctx);
        sessionOpen = true;
        Placement place = choose_placement(ctx, desc, out, flags);
        // Filling forwards, each trace record prints as soon as it is made.
        ctx->modeBits = place.forwards ? ctx->modeBits | MODE_TRACE_FORWARDS : ctx->modeBits & ~MODE_TRACE_FORWARDS;
        unsigned char *callerBuffer = place.callerBuffer ? out->data : nullptr;
        uint32_t callerSize = place.callerBuffer ? out->length : 0;
        if (!place.callerBuffer) out->data = nullptr;
        if (!(ctx->specTable->tableFlags & (TABLE_KEEP_CHECK_FLAG | TABLE_CHECK_ON_ENCODE)))
            flags &= ~ENC_OPEN_FROM_VALUE;
        check_constraints(ctx, pdu, value, flags);
        Encoder encoder(ctx, flags, place.forwards);
        encoder.open(callerBuffer, callerSize);
        encoder.encode_value(desc, static_cast<const unsigned char *>(value));
        asn_trace_flush(ctx);
        unsigned char *data = nullptr;
        uint32_t length = encoder.finish(place.atStart, &data);
        if (measuring) {
            out->length = encoder.measured();
        } else {
            out->length = length;
            out->data = data;
        }
    } catch (const AsnLeave &leave) { result = leave_code(ctx, leave); }
    if (result != 0) {
        ctx->currentFrame = &root;
        // The records of the values written before the failure.
        if (result != ASN_RC_RULES_NOT_LINKED) {
            try {
                asn_trace_flush(ctx);
            } catch (const AsnLeave &) {}
        }
        out ? (void)(out->length = 0) : (void)0;
        try {
            ctx->memOps->outputDiscard(ctx);
            mem_stack_release(ctx);
            if (ctx->state && ctx->state->checkReleaseHook) ctx->state->checkReleaseHook(ctx);
        } catch (const AsnLeave &) { result = ASN_RC_INTERNAL; }
    }
    if (sessionOpen) ctx->memOps->sessionEnd(ctx);
    return result;
}
