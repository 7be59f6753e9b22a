// The trace records: the working record that the codecs' events fill from
// the trace state, the queue of finished records and their dispatch to the
// printer of the context's encoding rules.
#include <cstring>

#include "asn_errors.h"
#include "asn_memory.h"
#include "asn_support.h"
#include "asn_trace.h"

AsnTracePrinters asn_trace_printers;

namespace {

constexpr int kMsgRulesNotLinked = 63;
// Padding of a width record and the line of a text record.
constexpr char kPaddingFormat[] = "%*s";
constexpr char kMessageFormat[] = "%s\n";

uint32_t text_length(const AsnTraceState &t) {
    return static_cast<uint32_t>(strnlen(t.record->text, t.displayCapacity));
}

// The working record, emptied for the next value; its block stays.
void clear_record(AsnTraceState &t) {
    std::memset(static_cast<void *>(t.record), 0, TRACE_RECORD_HEADER);
    t.record->text[0] = 0;
    t.itemsOutstanding = 0;
    t.itemsForwards = 0;
}

void clear_event_state(AsnTraceState &t) {
    t.idA = t.idB = t.idC = 0;
    t.type = nullptr;
    t.itemTag = 0;
    t.itemValue = -1;
}

void release(AsnContext *ctx, TraceRecord *record) {
    if (record->items) mem_free(ctx, record->items);
    mem_free(ctx, record);
}

void fill_from_type(AsnContext *ctx, TraceRecord &r) {
    const AsnTraceState &t = ctx->trace;
    const AsnTypeDesc *type = t.type;
    r.position = t.position;
    r.typeName = (type->descFlags & DESC_UNNAMED) ? nullptr : type->nameRef;
    r.displayTypeName = asn_type_name(type);
    if (r.kind != TRACE_SPECIAL) r.kind = TRACE_VALUE;
    if (t.itemTag) r.flags = (r.flags & ~1u) | (t.flagByte == 0 ? 1u : 0u);
    if ((type->kind == KIND_OPEN_CONTAINED || type->kind == KIND_OPEN_CONTAINED_ALT) && (type->dataOffset & 1))
        r.openType = 1;
}

// One tag of the value: the item the outstanding count points at (from the
// front while filling forwards).
void complete_item(AsnTraceState &t, TraceRecord &r) {
    --t.itemsOutstanding;
    uint32_t index = t.itemsForwards ? r.itemCount - 1 - t.itemsOutstanding : t.itemsOutstanding;
    TraceItem &item = static_cast<TraceItem *>(r.items)[index];
    item.tag = t.itemTag;
    if (t.itemValue >= 0) {
        item.value = static_cast<uint32_t>(t.itemValue);
        item.flags |= 1;
    } else {
        item.flags &= ~1u;
    }
}

void add_width(AsnTraceState &t, TraceRecord &r) {
    if (!r.items || !t.itemsOutstanding) return;
    uint32_t index = r.itemCount - t.itemsOutstanding--;
    static_cast<uint32_t *>(r.items)[index] = t.position;
}

}  // namespace

extern "C" {

void asn_trace_set(AsnContext *ctx, uintptr_t a, uintptr_t b, uintptr_t c) {
    if (!ctx) return;
    ctx->trace.idA = a;
    ctx->trace.idB = b;
    ctx->trace.idC = c;
}

void asn_trace_items(AsnContext *ctx, uint32_t count, uint32_t mode) {
    if (!ctx || !ctx->trace.record) return;
    AsnTraceState &t = ctx->trace;
    TraceRecord &r = *t.record;
    if (mode > 1) {
        if (r.items) return;
        r.items = mem_alloc(ctx, size_t{count} * sizeof(uint32_t), true);
        r.itemCount = count;
        t.itemsOutstanding = count;
        return;
    }
    if (r.items) mem_free(ctx, r.items);
    r.items = nullptr;
    // Filling forwards keeps one spare item behind the value's tags.
    r.items = mem_alloc(ctx, (size_t{count} + mode) * sizeof(TraceItem), true);
    r.itemCount = count;
    t.itemsOutstanding = count;
    t.itemsForwards = mode == 1;
    r.kind = TRACE_VALUE;
}

void asn_trace_event(AsnContext *ctx) {
    if (!ctx || !ctx->trace.record || !(ctx->modeBits & MODE_TRACE_ACTIVE)) return;
    AsnTraceState &t = ctx->trace;
    TraceRecord &r = *t.record;
    if (t.idA) r.idA = t.idA;
    if (t.idB) {
        r.idB = t.idB;
        r.idC = t.idC;
    }
    if (r.kind == TRACE_WIDTHS && r.items) {
        add_width(t, r);
    } else {
        if (t.type) fill_from_type(ctx, r);
        if (t.itemTag && t.itemsOutstanding && r.items) complete_item(t, r);
    }
    bool forwards = ctx->modeBits & MODE_TRACE_FORWARDS;
    bool ready = forwards ? r.displayTypeName != nullptr : t.itemsOutstanding == 0;
    if (!ready) {
        clear_event_state(t);
        return;
    }
    if (r.kind != TRACE_WIDTHS && r.itemCount) r.position -= r.itemCount - 1;
    uint32_t length = text_length(t);
    if (forwards) {
        asn_trace_dispatch(ctx, &r, length);
        if (r.items) mem_free(ctx, r.items);
    } else {
        auto *copy = static_cast<TraceRecord *>(mem_alloc(ctx, TRACE_RECORD_HEADER + length + 1, false));
        std::memcpy(static_cast<void *>(copy), &r, TRACE_RECORD_HEADER);
        std::memcpy(copy->text, r.text, length);
        copy->text[length] = 0;
        copy->next = t.queue;
        t.queue = copy;
    }
    clear_record(t);
    clear_event_state(t);
}

void asn_trace_flush(AsnContext *ctx) {
    if (!ctx || (ctx->modeBits & MODE_TRACE_FORWARDS)) return;
    AsnTraceState &t = ctx->trace;
    // A record leaves the queue before it prints: a printer that raises
    // leaves the rest for asn_trace_end to release.
    while (TraceRecord *r = t.queue) {
        t.queue = r->next;
        struct Release {
            AsnContext *ctx;
            TraceRecord *r;
            ~Release() { release(ctx, r); }
        } owned{ctx, r};
        asn_trace_dispatch(ctx, r, static_cast<uint32_t>(std::strlen(r->text)));
    }
}

void asn_trace_dispatch(AsnContext *ctx, const TraceRecord *record, uint32_t length) {
    if (!ctx || !record) return;
    switch (record->kind) {
    case TRACE_WIDTHS:
        for (uint32_t i = 0; record->items && i < record->itemCount; ++i)
            asn_trace_printf(ctx, kPaddingFormat, static_cast<int>(2 * static_cast<uint32_t *>(record->items)[i] + 3),
                             "");
        return;
    case TRACE_VALUE:
    case TRACE_SPECIAL: {
        AsnTracePrinter printer = nullptr;
        switch (ctx->rules) {
        case ASN_BER:
        case ASN_DER:
        case ASN_CER:
            printer = asn_trace_printers.ber;
            break;
        case ASN_PER_ALIGNED:
        case ASN_PER_UNALIGNED:
            printer = asn_trace_printers.per;
            break;
        case ASN_XER:
        case ASN_CXER:
            printer = asn_trace_printers.xer;
            break;
        case ASN_EXER:
            printer = asn_trace_printers.exer;
            break;
        default:
            break;
        }
        if (!printer) {
            uint64_t rules = static_cast<uint32_t>(ctx->rules);
            asn_raise_via(ctx, kMsgRulesNotLinked, &rules);
            return;
        }
        printer(ctx, record);
        return;
    }
    case TRACE_TEXT:
        asn_trace_printf(ctx, kMessageFormat, length ? record->text : "");
        return;
    default:
        return;
    }
}

}  // extern "C"

AsnTraceScope::AsnTraceScope(AsnContext *ctx, bool requested) : ctx_(ctx) {
    if (!requested || (ctx->modeBits & MODE_TRACE_ACTIVE)) return;
    asn_trace_begin(ctx);
    ctx->modeBits |= MODE_TRACE_ACTIVE;
    started_ = true;
}

AsnTraceScope::~AsnTraceScope() {
    if (!started_) return;
    asn_trace_end(ctx_);
    ctx_->modeBits &= ~MODE_TRACE_ACTIVE;
}
