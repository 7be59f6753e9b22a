// The input window of one decode: octets, identifiers, lengths,
// end-of-contents octets and the skipping of whole values. Every read is
// bounded by the end of the enclosing definite length (or of the input), so
// no inner length can make the decoder read past what holds it.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

Decoder::Decoder(AsnContext *ctx, std::span<const unsigned char> input, uint32_t callFlags)
    : ctx_(ctx),
      input_(input),
      flags_(callFlags),
      der_(ctx->rules == ASN_DER || ctx->rules == ASN_CER),
      relaxed_(!der_ && (callFlags & FLAG_RELAXED_BER)) {}

void Decoder::fail(int messageId, uint64_t argument) const {
    asn_raise_via(ctx_, messageId, &argument);
    // Lenient reporting may let a message continue; the decoder does not go
    // on with a value it could not read.
    throw AsnLeave{ctx_->firstError ? ctx_->firstError : asn_message(messageId)->returnCode, false};
}

void Decoder::fail_tags(int messageId, uint16_t expected, uint16_t found) const {
    fail(messageId, uint64_t{expected} << 16 | found);
}

uint8_t Decoder::read_octet(uint32_t end) {
    if (pos_ >= end) {
        if (end >= input_.size()) fail(MSG_MORE_INPUT, 1);
        fail(MSG_LENGTHS_DO_NOT_NEST);
    }
    return input_[pos_++];
}

const unsigned char *Decoder::take(uint32_t n, uint32_t end) {
    if (end - pos_ < n) {
        if (end >= input_.size()) fail(MSG_MORE_INPUT, n);
        fail(MSG_LENGTHS_DO_NOT_NEST);
    }
    const unsigned char *p = input_.data() + pos_;
    pos_ += n;
    return p;
}

namespace {

constexpr uint32_t kHeaderCapacity = 130;

}  // namespace

Header Decoder::read_header(uint32_t end) {
    Header h{};
    h.start = pos_;
    uint8_t first = read_octet(end);
    h.constructed = first & 0x20;
    uint32_t number = first & 0x1F;
    if (number == 31) {
        bool emptyGroup = false;
        uint8_t b = read_octet(end);
        while (b == 0x80) {
            emptyGroup = true;
            b = read_octet(end);
        }
        number = b & 0x7F;
        while ((b & 0x80) && number <= 511) {
            b = read_octet(end);
            number = number * 128 + (b & 0x7F);
        }
        if (b & 0x80) {
            while (b & 0x80) {
                if (pos_ - h.start >= kHeaderCapacity) fail(MSG_HEADER_TOO_LONG, pos_ - h.start);
                b = read_octet(end);
            }
            fail(MSG_TAG_TOO_LARGE, number);
        }
        if (emptyGroup || number < 31) fail(MSG_NON_MINIMAL_TAG);
        // No tag of the table comes near 2^14; larger numbers cannot match any.
        if (number > 0x3FFF) fail(MSG_TAG_TOO_LARGE, number);
    }
    h.tag = static_cast<uint16_t>((first & 0xC0) << 8 | number);

    uint8_t b = read_octet(end);
    if (b == 0x80) {
        h.length = kIndefinite;
    } else if (b < 0x80) {
        h.length = b;
    } else {
        unsigned n = b & 0x7F;
        uint64_t length = 0;
        for (unsigned i = 0; i < n; ++i) {
            length = length << 8 | read_octet(end);
            if (length > 0x7FFFFFFF) fail(MSG_LENGTH_TOO_LARGE, length);
        }
        h.length = static_cast<int32_t>(length);
    }
    h.contents = pos_;
    if (first == 0x00) {
        if (h.length == 0) fail(MSG_EOC_WHERE_VALUE);
        fail(MSG_EOC_MALFORMED);
    }
    if (h.length == kIndefinite && !h.constructed) fail(MSG_INDEFINITE_PRIMITIVE);
    if (h.length != kIndefinite && static_cast<uint32_t>(h.length) > end - pos_) {
        if (end >= input_.size()) fail(MSG_MORE_INPUT, static_cast<uint64_t>(h.length));
        fail(MSG_LENGTHS_DO_NOT_NEST);
    }
    return h;
}

Extent Decoder::extent_of(const Header &h, uint32_t end) const {
    if (h.length == kIndefinite) return {end, true};
    return {h.contents + static_cast<uint32_t>(h.length), false};
}

bool Decoder::at_end(const Extent &extent) {
    if (!extent.indefinite) return pos_ >= extent.end;
    if (pos_ >= extent.end) fail(MSG_EOC_MISSING, 1);
    if (input_[pos_] != 0) return false;
    if (extent.end - pos_ < 2 || input_[pos_ + 1] != 0) fail(MSG_EOC_MALFORMED, 0);
    pos_ += 2;
    return true;
}

void Decoder::finish(const Extent &extent) {
    if (extent.indefinite) {
        if (!at_end(extent)) fail(MSG_EOC_MISSING, 1);
    } else if (pos_ != extent.end) {
        fail(MSG_LENGTHS_DO_NOT_NEST);
    }
}

// Walks an indefinite encoding without recursion: only a count of the
// end-of-contents octets still owed is kept, so no nesting exhausts the stack.
uint32_t Decoder::value_end(const Header &h, uint32_t end) {
    if (h.length != kIndefinite) return h.contents + static_cast<uint32_t>(h.length);
    uint32_t saved = pos_;
    pos_ = h.contents;
    uint64_t pending = 1;
    while (pending) {
        if (end - pos_ >= 2 && input_[pos_] == 0 && input_[pos_ + 1] == 0) {
            pos_ += 2;
            --pending;
            continue;
        }
        Header inner = read_header(end);
        if (inner.length == kIndefinite)
            ++pending;
        else
            pos_ = inner.contents + static_cast<uint32_t>(inner.length);
    }
    uint32_t after = pos_;
    pos_ = saved;
    return after;
}

void Decoder::skip_value(uint32_t end) {
    Header h = read_header(end);
    pos_ = value_end(h, end);
}

void *Decoder::alloc(uint32_t size) {
    return ctx_->memOps->allocResult(ctx_, size);
}

const AsnTypeDesc *Decoder::type(unsigned index) const {
    if (index >= table().typeCount) fail(MSG_NOT_DECODABLE, 3);
    return &table().types[index];
}

std::span<const uint16_t> Decoder::tag_list(const AsnTypeDesc *desc) const {
    const uint16_t *list = table().tagPool + desc->tagsIndex;
    return {list + 1, list[0]};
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

}  // namespace ber
