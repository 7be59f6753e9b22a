// One decode under BER, DER or CER: argument checks, the result area, the
// outermost value, and the clean-up that leaves nothing behind on failure.
#include "asn_memory.h"
#include "asn_support.h"
#include "ber_decoder.h"

namespace {

// Restores what a decode changes in its context, however it ends.
class DecodeScope {
public:
    explicit DecodeScope(AsnContext *ctx)
        : ctx_(ctx),
          raiseHook_(ctx->raiseHook),
          decoding_(ctx->decodingFlag),
          pdu_(ctx->currentPdu),
          depth_(ctx->state ? ctx->state->depth : 0) {
        if (!ctx->raiseHook) ctx->raiseHook = asn_raise;
        ctx->decodingFlag = 1;
        ctx->firstError = 0;
        if (!ctx->messageBuffer) ctx->messageBuffer = ctx->diagText;
    }
    ~DecodeScope() {
        ctx_->raiseHook = raiseHook_;
        ctx_->decodingFlag = decoding_;
        ctx_->currentPdu = pdu_;
        if (ctx_->state) ctx_->state->depth = depth_;
    }
    DecodeScope(const DecodeScope &) = delete;
    DecodeScope &operator=(const DecodeScope &) = delete;

private:
    AsnContext *ctx_;
    AsnRaiseFn raiseHook_;
    uint8_t decoding_;
    int32_t pdu_;
    uint32_t depth_;
};

int report(AsnContext *ctx, int messageId, uint64_t argument = 0) {
    try {
        asn_raise_via(ctx, messageId, &argument);
    } catch (const AsnLeave &leave) { return leave.quick ? asn_message(leave.code)->returnCode : leave.code; }
    return asn_message(messageId)->returnCode;
}

}  // namespace

extern "C" int ber_decode_pdu(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags) {
    if (!ctx) return ASN_RC_BAD_ARGUMENT;
    DecodeScope scope(ctx);
    bool callerMemory = flags & 0x4;
    if (!pdu || !in || !valueOut || (!in->data && in->length)) return report(ctx, MSG_BAD_ARGUMENT);
    if (!callerMemory) *valueOut = nullptr;
    const AsnTypeDesc *desc = asn_pdu_descriptor(ctx, *pdu);
    if (!desc) return report(ctx, MSG_BAD_PDU, static_cast<uint64_t>(*pdu));
    ctx->currentPdu = *pdu;
    const AsnMemoryOps *ops = ctx->memOps;
    bool areaOpen = false;
    int result = 0;
    try {
        ops->resultBegin(ctx, callerMemory ? *valueOut : nullptr, callerMemory ? ctx->resultBufferSize : 0, 0);
        areaOpen = true;
        ber::Decoder decoder(ctx, {in->data, in->length}, flags);
        void *value = decoder.decode_top(desc);
        ops->resultEnd(ctx, nullptr);
        areaOpen = false;
        ctx->inputFrameLength = decoder.position();
        *valueOut = value;
    } catch (const AsnLeave &leave) {
        result = ctx->firstError ? ctx->firstError : (leave.quick ? asn_message(leave.code)->returnCode : leave.code);
    }
    if (result != 0) {
        if (areaOpen && !callerMemory)
            ops->resultDiscard(ctx);
        else if (areaOpen)
            ops->resultEnd(ctx, nullptr);
        if (!callerMemory) *valueOut = nullptr;
    }
    return result;
}
