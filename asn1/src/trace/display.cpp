// The display text of a trace record: a value shown within the display
// limit and the record's capacity, marked when it was shortened.
#include <cstdio>
#include <cstring>

#include "asn_memory.h"
#include "asn_oid.h"
#include "asn_trace.h"

namespace {

constexpr char kQuote = '"';
constexpr char kHexOpener[] = "0x";
constexpr char kMore[4] = "...";
constexpr char kTooLarge[] = "<too large!>";
constexpr char kCut[] = " <cut>";
constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr uint32_t kOpenerLength = 2, kMoreLength = 3, kCutLength = 6, kTooLargeLength = 12;
static_assert(sizeof kTooLarge - 1 == kTooLargeLength && sizeof kCut - 1 == kCutLength);

uint32_t indentation(const AsnContext *ctx) {
    return (ctx->trace.flagWord >> 2) & 0x3F;
}

uint32_t limit_or_all(const AsnContext *ctx, uint32_t length, uint32_t perUnit) {
    if (!ctx->displayLimit) return length;
    uint32_t units = ctx->displayLimit / perUnit;
    return length < units ? length : units;
}

// How much of a value fits: `shown` units of `unitChars` characters each,
// beside `fixed` characters of fixed pieces; cut when fewer than `length`.
struct Fit {
    uint32_t shown;
    bool cut;
    bool fits;  // false: not even the shortest display has room
};

Fit fit(AsnContext *ctx, uint32_t length, uint32_t unitChars, uint32_t fixed) {
    Fit f{limit_or_all(ctx, length, unitChars), false, true};
    f.cut = f.shown < length;
    uint32_t need = f.shown * unitChars + fixed + (f.cut ? kMoreLength : 0);
    if (!asn_display_reserve(ctx, need + indentation(ctx))) return f;
    ctx->trace.flagWord &= 3;  // the indentation goes first
    uint32_t capacity = ctx->trace.displayCapacity;
    if (capacity >= need) return f;
    uint32_t room = capacity > kCutLength + fixed ? capacity - kCutLength - fixed : 0;
    f.shown = room / unitChars;
    f.cut = true;
    f.fits = room >= 3;
    return f;
}

// Appends to the display text; the writers have reserved the room.
class TextOut {
public:
    explicit TextOut(AsnContext *ctx) : text_(ctx->trace.displayText), room_(ctx->trace.displayCapacity) {}
    ~TextOut() {
        if (text_) text_[at_] = 0;
    }
    void put(char c) {
        if (text_ && at_ < room_) text_[at_++] = c;
    }
    void put(const char *s) {
        while (*s) put(*s++);
    }
    void hex(unsigned char byte) {
        put(kHexDigits[byte >> 4]);
        put(kHexDigits[byte & 15]);
    }
    uint32_t size() const { return at_; }
    void back_to(uint32_t at) { at_ = at; }

private:
    char *text_;
    uint32_t room_;
    uint32_t at_ = 0;
};

uint64_t read_native(const unsigned char *p, unsigned width) {
    switch (width) {
    case 1:
        return *p;
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default: {
        uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}

void show_too_large(AsnContext *ctx) {
    TextOut out(ctx);
    out.put(kTooLarge);
}

}  // namespace

extern "C" {

bool asn_display_reserve(AsnContext *ctx, uint32_t need) {
    AsnTraceState &t = ctx->trace;
    if (ctx->blockSize || t.displayCapacity >= need) return t.displayCapacity < need;
    // Grow: the record comes back into the context's area while the old
    // block goes, then moves into a block of the size asked for.
    TraceRecord *old = t.record;
    if (old && old != &t.areaRecord) {
        std::memcpy(&t.areaRecord, old, TRACE_RECORD_HEADER);
        std::memset(t.areaRecord.text, 0, TRACE_INLINE_CAPACITY + 1);
        std::memcpy(t.areaRecord.text, old->text, strnlen(old->text, TRACE_INLINE_CAPACITY));
        mem_free(ctx, old);
    } else if (!old) {
        std::memset(t.area, 0, sizeof t.area);
    }
    t.record = &t.areaRecord;
    t.displayText = t.areaRecord.text;
    t.displayCapacity = TRACE_INLINE_CAPACITY;
    auto *block = static_cast<TraceRecord *>(ctx->hookAllocate(ctx, TRACE_RECORD_HEADER + need + 1));
    if (!block) return TRACE_INLINE_CAPACITY < need;
    std::memset(static_cast<void *>(block), 0, TRACE_RECORD_HEADER + need + 1);
    std::memcpy(static_cast<void *>(block), &t.areaRecord, TRACE_RECORD_HEADER + TRACE_INLINE_CAPACITY + 1);
    t.record = block;
    t.displayText = block->text;
    t.displayCapacity = need;
    return false;
}

void asn_show_text(AsnContext *ctx, const unsigned char *bytes, uint32_t length) {
    if (!ctx || !ctx->trace.displayText) return;
    Fit f = fit(ctx, length, 1, 2);
    TextOut out(ctx);
    out.put(kQuote);
    for (uint32_t i = 0; i < f.shown; ++i) {
        unsigned char c = bytes[i];
        out.put(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    out.put(kQuote);
    if (f.cut) out.put(kMore);
}

void asn_show_hex(AsnContext *ctx, const unsigned char *bytes, uint32_t length, unsigned unusedBits) {
    if (!ctx || !ctx->trace.displayText) return;
    uint32_t fixed = kOpenerLength + (unusedBits ? 2 : 0);
    Fit f = fit(ctx, length, 2, fixed);
    if (!f.fits) return show_too_large(ctx);
    TextOut out(ctx);
    out.put(kHexOpener);
    if (unusedBits) out.hex(static_cast<unsigned char>(~unusedBits));
    for (uint32_t i = 0; i < f.shown; ++i) out.hex(bytes[i]);
    if (f.cut) out.put(kMore);
}

void asn_show_wide(AsnContext *ctx, const void *characters, unsigned unitSize, uint32_t count) {
    if (!ctx || !ctx->trace.displayText || unitSize == 0 || unitSize > 4) return;
    Fit f = fit(ctx, count, 2 * unitSize, kOpenerLength);
    if (!f.fits) return show_too_large(ctx);
    TextOut out(ctx);
    out.put(kHexOpener);
    auto *units = static_cast<const unsigned char *>(characters);
    for (uint32_t i = 0; i < f.shown; ++i) {
        uint64_t c = read_native(units + i * unitSize, unitSize);
        for (unsigned b = unitSize; b-- > 0;) out.hex(static_cast<unsigned char>(c >> (8 * b)));
    }
    if (f.cut) out.put(kMore);
}

void asn_show_numbers(AsnContext *ctx, const void *values, unsigned width, unsigned stride, uint32_t count) {
    if (!ctx || !ctx->trace.displayText || (width != 1 && width != 2 && width != 4 && width != 8)) return;
    uint32_t perNumber = width * 24 / 10 + 2;
    asn_display_reserve(ctx, count * perNumber + 3);
    uint32_t capacity = ctx->trace.displayCapacity;
    TextOut out(ctx);
    out.put('{');
    auto *p = static_cast<const unsigned char *>(values);
    uint32_t written = 0;
    uint32_t lastStart = out.size();
    for (; written < count && written < TRACE_MAX_NUMBERS; ++written) {
        char number[24];
        int n = std::snprintf(number, sizeof number, " %llu",
                              static_cast<unsigned long long>(read_native(p + written * stride, width)));
        if (out.size() + static_cast<uint32_t>(n) + 2 > capacity) break;
        lastStart = out.size();
        out.put(number);
    }
    if (written < count && written > 0) {
        // The last number shown gives way to the continuation mark.
        out.back_to(lastStart);
        out.put(' ');
        out.put(kMore);
    }
    out.put(" }");
}

void asn_show_oid(AsnContext *ctx, const unsigned char *contents, uint32_t length, int form) {
    if (!ctx || !ctx->trace.displayText) return;
    if (length > 0xFFFF) return asn_show_hex(ctx, contents, length, 0);  // longer than an identifier can be
    // Each octet gives at most three digits and a separator.
    asn_display_reserve(ctx, length * 4 + 8 + indentation(ctx));
    AsnOid oid{static_cast<uint16_t>(length), const_cast<unsigned char *>(contents)};
    AsnTextBuffer out{static_cast<int32_t>(ctx->trace.displayCapacity + 1), ctx->trace.displayText};
    int rc = asn_oid_to_text_mode(ctx, &oid, &out, form == 0 ? OID_BRACED : OID_BRACED_RELATIVE);
    char *text = ctx->trace.displayText;
    if (rc == 0) return;
    if (rc == 1) {
        size_t n = strnlen(text, ctx->trace.displayCapacity);
        size_t at = n >= kCutLength ? n - kCutLength : 0;
        std::memcpy(text + at, kCut, kCutLength + 1);
        return;
    }
    asn_show_hex(ctx, contents, length, 0);
}

}  // extern "C"
