// The one reader of string contents: the primitive form, and the
// constructed form of segments nested to any depth, gathered as a view of
// the input or in chunks that are joined once into the value's block.
#include <cstring>

#include "asn_memory.h"
#include "ber_decoder.h"

namespace ber {

namespace {

constexpr uint32_t kChunkHeader = 16;
constexpr uint32_t kDefaultChunk = 1024;

}  // namespace

Contents::~Contents() {
    while (newest_) {
        Chunk *prev = newest_->prev;
        d_.ctx()->memOps->blockRelease(d_.ctx(), newest_, 1);
        newest_ = prev;
    }
}

unsigned char *Contents::room(uint32_t *n) {
    if (!newest_ || newest_->used == newest_->capacity) {
        AsnContext *ctx = d_.ctx();
        uint32_t total = ctx->blockSize ? ctx->blockSize : kDefaultChunk;
        if (total <= kChunkHeader) d_.fail(MSG_ALLOCATION_TOO_LARGE, total);
        auto *chunk = static_cast<Chunk *>(ctx->memOps->allocBlock(ctx, total));
        chunk->prev = newest_;
        chunk->used = 0;
        chunk->capacity = total - kChunkHeader;
        newest_ = chunk;
    }
    uint32_t free = newest_->capacity - newest_->used;
    if (*n > free) *n = free;
    return reinterpret_cast<unsigned char *>(newest_) + kChunkHeader + newest_->used;
}

// Reads n contents octets: those within the bound into the chain, the
// excess counted (and read, so its octets can be looked at).
void Contents::append(uint32_t n, uint64_t bound, bool keepExcess) {
    uint64_t fits = size_ < bound ? bound - size_ : 0;
    uint32_t kept = n < fits ? n : static_cast<uint32_t>(fits);
    if (kept && !view_ && !newest_ && size_ == 0) {
        if (const unsigned char *view = d_.take_view(kept)) {
            view_ = view;
            size_ = kept;
            kept = 0;
            n -= size_;
        }
    }
    if (kept) unview();
    while (kept) {
        uint32_t part = kept;
        unsigned char *p = room(&part);
        d_.copy_octets(p, part);
        newest_->used += part;
        size_ += part;
        kept -= part;
        n -= part;
    }
    if (n) {
        // Past the bound: named bits may go on with zero octets only.
        if (keepExcess) {
            for (uint32_t i = 0; i < n; ++i)
                if (d_.read_octet() != 0) excessNonZero_ = true;
        } else {
            d_.skip_octets(n);
            excessNonZero_ = true;
        }
        excess_ += n;
    }
}

// A view turns into the chain's first octets before anything follows it.
void Contents::unview() {
    if (!view_) return;
    const unsigned char *view = view_;
    uint32_t viewed = size_;
    view_ = nullptr;
    size_ = 0;
    append_copy(view, viewed);
}

void Contents::append_copy(const unsigned char *data, uint32_t n) {
    unview();
    while (n) {
        uint32_t part = n;
        unsigned char *p = room(&part);
        std::memcpy(p, data, part);
        newest_->used += part;
        size_ += part;
        data += part;
        n -= part;
    }
}

void Contents::read_segment(const Header &h, Mode mode, uint64_t bound, bool keepExcess, bool &unusedSeen,
                            bool &anyOctets) {
    if (!h.constructed) {
        uint32_t length = static_cast<uint32_t>(h.length);
        if (mode == Mode::Bits && length) {
            if (unusedSeen) d_.report(MSG_UNUSED_BITS_INSIDE);
            uint8_t unused = d_.read_octet();
            --length;
            if (unused > 7) {
                d_.report(MSG_UNUSED_BITS, unused);
                unused = 0;
            }
            unusedBits_ = unused;
            unusedSeen = unused != 0;
        }
        anyOctets |= length != 0;
        append(length, bound, keepExcess);
        return;
    }
    for_each_segment(d_, h, mode,
                     [&](const Header &s) { read_segment(s, mode, bound, keepExcess, unusedSeen, anyOctets); });
}

void Contents::read(const Header &h, Mode mode, uint64_t bound, bool keepExcess) {
    bool unusedSeen = false, anyOctets = false;
    read_segment(h, mode, bound, keepExcess, unusedSeen, anyOctets);
    // A constructed BIT STRING of empty segments only has no value to give.
    if (h.constructed && mode == Mode::Bits && !anyOctets && !d_.relaxed()) d_.fail(MSG_LENGTHS_DO_NOT_NEST);
}

void Contents::join(unsigned char *destination) const {
    if (view_) {
        std::memcpy(destination, view_, size_);
        return;
    }
    uint32_t end = size_;
    for (const Chunk *c = newest_; c; c = c->prev) {
        end -= c->used;
        std::memcpy(destination + end, reinterpret_cast<const unsigned char *>(c) + kChunkHeader, c->used);
    }
}

const unsigned char *Contents::contiguous() const {
    if (view_) return view_;
    if (newest_ && !newest_->prev) return reinterpret_cast<const unsigned char *>(newest_) + kChunkHeader;
    return size_ == 0 ? reinterpret_cast<const unsigned char *>("") : nullptr;
}

unsigned char Contents::at(uint32_t i) const {
    if (view_) return view_[i];
    uint32_t end = size_;
    for (const Chunk *c = newest_; c; c = c->prev) {
        end -= c->used;
        if (i >= end) return reinterpret_cast<const unsigned char *>(c)[kChunkHeader + (i - end)];
    }
    return 0;
}

}  // namespace ber
