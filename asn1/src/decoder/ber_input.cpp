// The input of one decode: the window the memory manager opened, the octet
// budget of the outermost value, identifiers and lengths with their capture,
// end-of-contents octets and the skipping of whole values. Every octet read
// or skipped inside the outermost value is charged against its length, so no
// inner length can make the decoder read past it.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

constexpr uint32_t kCaptureCapacity = sizeof(AsnContext::headerCapture);

}  // namespace

Decoder::Decoder(AsnContext *ctx, uint32_t callFlags)
    : ctx_(ctx),
      flags_(callFlags),
      der_(ctx->rules == ASN_DER || ctx->rules == ASN_CER),
      relaxed_(!der_ && (callFlags & FLAG_RELAXED_BER)) {}

void Decoder::report(int messageId, uint64_t argument) const {
    asn_raise_via(ctx_, messageId, &argument);
}

void Decoder::report_tags(int messageId, uint16_t expected, uint16_t found) const {
    report(messageId, uint64_t{expected} << 16 | found);
}

void Decoder::fail(int messageId, uint64_t argument) const {
    report(messageId, argument);
    // A message that may continue in lenient mode still ends what this step
    // could not read; the decode ends with the first code recorded.
    throw AsnLeave{ctx_->firstError ? ctx_->firstError : asn_message(messageId)->returnCode, false};
}

namespace {

// A plain memory input has no more after its window; the memory manager
// says so (message 45). A manager that hands out no octets is a fault too.
void refill(Decoder &d, bool skipping) {
    AsnContext *ctx = d.ctx();
    ctx->memOps->inputMore(ctx);
    if (ctx->inputPos >= ctx->inputEnd)
        d.fail(MSG_NOT_DECODABLE, skipping ? NOT_DECODABLE_EMPTY_WINDOW_SKIPPING : NOT_DECODABLE_EMPTY_WINDOW);
}

}  // namespace

void Decoder::beyond_outermost() const {
    fail(MSG_BEYOND_OUTERMOST, static_cast<uint64_t>(ctx_->pduBytesLeft));
}

uint8_t Decoder::read_octet_refilled() {
    refill(*this, false);
    charge(1);
    return ctx_->inputBase[ctx_->inputPos++];
}

uint8_t Decoder::peek_octet() {
    if (ctx_->inputPos >= ctx_->inputEnd) refill(*this, false);
    return ctx_->inputBase[ctx_->inputPos];
}

void Decoder::copy_octets(unsigned char *destination, uint32_t n) {
    if (n && !destination) fail(MSG_NOT_DECODABLE, NOT_DECODABLE_NO_DESTINATION);
    while (n) {
        if (ctx_->inputPos >= ctx_->inputEnd) refill(*this, false);
        uint32_t part = ctx_->inputEnd - ctx_->inputPos;
        if (part > n) part = n;
        charge(part);
        std::memcpy(destination, ctx_->inputBase + ctx_->inputPos, part);
        ctx_->inputPos += part;
        destination += part;
        n -= part;
    }
}

void Decoder::skip_octets(uint64_t n) {
    while (n) {
        if (ctx_->inputPos >= ctx_->inputEnd) refill(*this, true);
        uint64_t part = ctx_->inputEnd - ctx_->inputPos;
        if (part > n) part = n;
        charge(part);
        ctx_->inputPos += static_cast<uint32_t>(part);
        n -= part;
    }
}

const unsigned char *Decoder::take_view(uint32_t n) {
    if (ctx_->inputEnd - ctx_->inputPos < n) return nullptr;
    charge(n);
    const unsigned char *view = ctx_->inputBase + ctx_->inputPos;
    ctx_->inputPos += n;
    return view;
}

void Decoder::capture(bool on) {
    ctx_->captureOn = on;
    if (on) ctx_->headerCaptureLength = 0;
}

std::span<const unsigned char> Decoder::captured() const {
    return {ctx_->headerCapture, ctx_->headerCaptureLength};
}

namespace {

// Reads one octet of an identifier or length, captured when capture is on;
// only the first octet of a header goes in without a capacity check.
uint8_t header_octet(Decoder &d, bool first) {
    AsnContext *ctx = d.ctx();
    uint8_t b = d.read_octet();
    if (ctx->captureOn) {
        if (!first && ctx->headerCaptureLength + 1 >= kCaptureCapacity)
            d.fail(MSG_HEADER_TOO_LONG, ctx->headerCaptureLength + 1);
        if (ctx->headerCaptureLength < kCaptureCapacity) ctx->headerCapture[ctx->headerCaptureLength++] = b;
    }
    return b;
}

}  // namespace

Header Decoder::read_header(bool capture) {
    bool saved = ctx_->captureOn;
    if (capture) this->capture(true);
    Header h;
    h.start = offset();
    uint8_t first = header_octet(*this, true);
    h.constructed = first & 0x20;
    uint32_t number = first & 0x1F;
    if (number == 31) {
        bool emptyGroup = false;
        uint8_t b = header_octet(*this, false);
        while (b == 0x80) {
            emptyGroup = true;
            b = header_octet(*this, false);
        }
        number = b & 0x7F;
        while ((b & 0x80) && number <= 511) {
            b = header_octet(*this, false);
            number = number * 128 + (b & 0x7F);
        }
        if (b & 0x80) {
            while (b & 0x80) b = header_octet(*this, false);
            report(MSG_TAG_TOO_LARGE, number);
            number = 0x3FFF;  // lenient: a number no tag of a table has
        } else if (number > 0x3FFF) {
            // Numbers above 14 bits do not fit a tag word.
            report(MSG_TAG_TOO_LARGE, number);
            number = 0x3FFF;
        }
        if (emptyGroup || number < 31) report(MSG_NON_MINIMAL_TAG);
    }
    h.tag = static_cast<uint16_t>((first & 0xC0) << 8 | number);

    uint8_t b = header_octet(*this, false);
    if (b == 0x80) {
        h.length = kIndefinite;
    } else if (b < 0x80) {
        h.length = b;
    } else {
        unsigned left = b & 0x7F;
        uint32_t length = 0;
        while (left && (length >> 24) == 0) {
            length = length << 8 | header_octet(*this, false);
            --left;
        }
        if (left) {
            while (left--) header_octet(*this, false);
            report(MSG_LENGTH_TOO_LARGE, length);
            length = 0x7FFFFFFF;
        } else if (length & 0x80000000u) {
            report(MSG_LENGTH_TOO_LARGE, 0x7FFFFFFF);
            length = 0x7FFFFFFF;
        }
        h.length = static_cast<int32_t>(length);
    }
    h.contents = offset();
    if (capture) ctx_->captureOn = saved;
    if (first == 0x00) {
        // End-of-contents octets where a value was expected; in lenient mode
        // the caller skips them as a value of tag 0.
        report(h.length == 0 ? MSG_EOC_WHERE_VALUE : MSG_EOC_MALFORMED);
        h.tag = 0;
        h.endOfContents = true;
        if (h.length == kIndefinite) h.length = 0;
        return h;
    }
    if (h.length == kIndefinite && !h.constructed) fail(MSG_INDEFINITE_PRIMITIVE);
    return h;
}

Extent Decoder::extent_of(const Header &h) const {
    if (h.length == kIndefinite) return {0, true};
    return {h.contents + static_cast<uint32_t>(h.length), false};
}

bool Decoder::at_eoc() {
    if (peek_octet() != 0) return false;
    read_octet();
    if (peek_octet() != 0) {
        report(MSG_EOC_MALFORMED, 0);
        return false;
    }
    read_octet();
    return true;
}

void Decoder::finish(const Extent &extent) {
    if (extent.indefinite) {
        if (!at_eoc()) fail(MSG_EOC_MISSING, 1);
    } else if (offset() != extent.end) {
        fail(MSG_LENGTHS_DO_NOT_NEST);
    }
}

// Without recursion: only the count of end-of-contents octets still owed is
// kept, so no nesting exhausts the stack.
void Decoder::skip_contents(const Header &h) {
    if (h.length != kIndefinite) {
        skip_octets(static_cast<uint32_t>(h.length));
        return;
    }
    uint64_t pending = 1;
    while (pending) {
        if (at_eoc()) {
            --pending;
            continue;
        }
        Header inner = read_header(false);
        if (inner.length == kIndefinite)
            ++pending;
        else
            skip_octets(static_cast<uint32_t>(inner.length));
    }
}

unsigned char *Decoder::record_of(const Frame &frame, uint32_t size) {
    auto *record = static_cast<unsigned char *>(alloc(size ? size : 1));
    if (frame.field) std::memcpy(frame.field, &record, sizeof record);
    return record;
}

void Decoder::no_type() const {
    fail(MSG_NOT_DECODABLE, NOT_DECODABLE_NO_BLOCK);
}

unsigned Decoder::find_component(uint32_t listIndex, uint16_t tag) const {
    const uint16_t *list = table().tagPool + listIndex;
    unsigned count = list[0];
    const uint16_t *pairs = list + 1;
    unsigned low = 0, high = count;
    while (low < high) {
        unsigned mid = (low + high) / 2;
        uint16_t t = pairs[2 * mid];
        if (t == tag) {
            if (pairs[2 * mid + 1]) return pairs[2 * mid + 1];
            break;
        }
        if (t < tag)
            low = mid + 1;
        else
            high = mid;
    }
    // A leading wildcard stands for an untagged open type among the candidates.
    if (count && pairs[0] == 0) return pairs[1];
    return 0;
}

const char *Decoder::component_name(const AsnComponent &comp) const {
    if (!(comp.compFlags & COMP_NAMED)) return nullptr;
    return static_cast<const char *>(table().values[comp.nameIndex].pointer);
}

}  // namespace ber
