// Strings and BIT STRINGs held as linked lists of pieces, and the time
// types held as ISO 8601 texts.
#include <cstring>
#include <string>
#include <vector>

#include "asn_memory.h"
#include "asn_time_canonical.h"
#include "ber_string_output.h"

namespace ber_encoder {

namespace {

enum class PieceData : uint8_t { Pointer, Inline, Text };

// How each list-of-pieces kind (31-44) holds its pieces: the link words
// before the piece (a back link from 38 on), bits or octets, and where the
// data lies: behind a pointer at dataOffset, inline there, or as an inline
// NUL-terminated text. The piece's length is the first field after the links.
struct PieceLayout {
    uint8_t links;
    bool bits;
    PieceData data;
};
constexpr PieceLayout kPieceLayouts[] = {
    {1, false, PieceData::Pointer},  // 31
    {1, false, PieceData::Inline},   // 32
    {1, true, PieceData::Pointer},   // 33
    {1, true, PieceData::Inline},    // 34
    {1, false, PieceData::Inline},   // 35
    {1, false, PieceData::Text},     // 36
    {1, false, PieceData::Pointer},  // 37
    {2, false, PieceData::Pointer},  // 38
    {2, false, PieceData::Inline},   // 39
    {2, true, PieceData::Pointer},   // 40
    {2, true, PieceData::Inline},    // 41
    {2, false, PieceData::Inline},   // 42
    {2, false, PieceData::Text},     // 43
    {2, false, PieceData::Pointer},  // 44
};

struct Piece {
    const unsigned char *data;
    uint64_t length;  // octets, or bits for BIT STRING pieces
};

std::vector<Piece> read_pieces(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field,
                               const PieceLayout &layout) {
    std::vector<Piece> pieces;
    uint32_t lengthAt = layout.links * sizeof(void *);
    for (const void *n = read_pointer(field); n; n = read_pointer(n)) {
        const auto *node = static_cast<const unsigned char *>(n);
        Piece piece{};
        if (layout.data == PieceData::Text) {
            piece.data = node + desc->dataOffset;
            piece.length = std::strlen(reinterpret_cast<const char *>(piece.data));
        } else {
            piece.length = asn_read_uint(node + lengthAt, desc->lengthWidth);
            piece.data =
                layout.data == PieceData::Inline ? node + desc->dataOffset : byte_pointer(node + desc->dataOffset);
            if (!piece.data && piece.length) e.fail(MSG_NULL_VALUE, 0);
        }
        pieces.push_back(piece);
    }
    return pieces;
}

uint32_t octets_of(const Piece &p, bool bits) {
    return static_cast<uint32_t>(bits ? (p.length + 7) / 8 : p.length);
}

// The octets of one piece; the last octet of the value's last BIT STRING
// piece has its unused bits cleared.
uint32_t put_piece(Encoder &e, const Piece &p, bool bits, bool last, Segments *segments) {
    uint32_t n = octets_of(p, bits);
    if (n == 0) return 0;
    unsigned char tail = p.data[n - 1];
    if (bits && last) tail &= static_cast<unsigned char>(0xFF << ((8 - p.length % 8) % 8));
    auto put = [&](const unsigned char *octets, uint32_t k) {
        return segments ? segments->write(octets, k) : e.put_octets(octets, k);
    };
    if (e.forwards()) return put(p.data, n - 1) + put(&tail, 1);
    return put(&tail, 1) + put(p.data, n - 1);
}

// The 8-digit, 6-digit or 14-digit basic form of DATE, TIME-OF-DAY and
// DATE-TIME texts, and DURATION without its P; other time types as they are.
std::string time_contents(Encoder &e, unsigned stringTag, const char *text) {
    std::string t(text);
    auto has = [&](size_t at, char c) { return t.size() > at && t[at] == c; };
    switch (stringTag) {
    case 31:
        if (t.size() < 10 || !has(4, '-') || !has(7, '-')) e.fail(MSG_TIME_DIGITS);
        return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
    case 32:
        if (t.size() < 8 || !has(2, ':') || !has(5, ':')) e.fail(MSG_TIME_DIGITS);
        return t.substr(0, 2) + t.substr(3, 2) + t.substr(6, 2);
    case 33:
        if (t.size() <= 18 || !has(4, '-') || !has(7, '-') || !has(10, 'T') || !has(13, ':') || !has(16, ':'))
            e.fail(MSG_TIME_DIGITS);
        return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2) + t.substr(11, 2) + t.substr(14, 2) + t.substr(17, 2);
    case 34:
        if (!has(0, 'P')) e.fail(MSG_TIME_DIGITS);
        return t.substr(1);
    default:
        return t;
    }
}

// A block of the memory manager's session, released when the step ends.
class SessionBlock {
public:
    SessionBlock(AsnContext *ctx, uint32_t size)
        : ctx_(ctx), block_(static_cast<char *>(ctx->memOps->allocBlock(ctx, size))) {}
    ~SessionBlock() { ctx_->memOps->blockRelease(ctx_, block_, 1); }
    SessionBlock(const SessionBlock &) = delete;
    SessionBlock &operator=(const SessionBlock &) = delete;
    char *get() const { return block_; }

private:
    AsnContext *ctx_;
    char *block_;
};

}  // namespace

uint32_t encode_pieces(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form) {
    const PieceLayout &layout = kPieceLayouts[desc->kind - 31];
    std::vector<Piece> pieces = read_pieces(e, desc, field, layout);
    PathFrame *frame = e.ctx()->currentFrame;
    uint64_t total = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        frame->elementNumber = static_cast<int32_t>(i + 1);
        if (layout.bits && i + 1 < pieces.size() && pieces[i].length % 8) e.fail(MSG_PIECE_NOT_OCTETS, i + 1);
        total += pieces[i].length;
        check_size(e, desc, total, layout.data == PieceData::Inline && !(desc->descFlags & DESC_POINTER));
    }
    frame->elementNumber = 0;
    uint64_t octets = layout.bits ? (total + 7) / 8 : total;
    auto unused = static_cast<unsigned char>(layout.bits ? (8 - total % 8) % 8 : 0);
    uint32_t written = 0;
    if (!e.forwards()) {
        // One primitive value: the pieces back to front, one unused-bits octet in front.
        form = 1;
        for (size_t k = pieces.size(); k-- > 0;)
            written += put_piece(e, pieces[k], layout.bits, k + 1 == pieces.size(), nullptr);
        if (layout.bits) written += e.put_octet(unused);
        return written;
    }
    if (form == 2) {
        // BER with indefinite lengths: every piece its own primitive segment.
        for (size_t k = 0; k < pieces.size(); ++k) {
            const Piece &p = pieces[k];
            bool last = k + 1 == pieces.size();
            written += e.put_tag(layout.bits ? 0x0003 : 0x0004, false);
            written += e.put_length(octets_of(p, layout.bits) + (layout.bits ? 1 : 0));
            if (layout.bits) written += e.put_octet(static_cast<unsigned char>(last ? (8 - p.length % 8) % 8 : 0));
            written += put_piece(e, p, layout.bits, last, nullptr);
        }
        return written;
    }
    // CER: primitive up to 1000 contents octets, else segments across pieces.
    form = octets + (layout.bits ? 1 : 0) <= kSegmentOctets ? 1 : 2;
    written += put_decided_headers(e, desc, form);
    if (form == 1) {
        written += e.put_length(octets + (layout.bits ? 1 : 0));
        if (layout.bits) written += e.put_octet(unused);
        for (size_t k = 0; k < pieces.size(); ++k)
            written += put_piece(e, pieces[k], layout.bits, k + 1 == pieces.size(), nullptr);
        return written;
    }
    Segments segments(e, octets, layout.bits, unused);
    for (size_t k = 0; k < pieces.size(); ++k) put_piece(e, pieces[k], layout.bits, k + 1 == pieces.size(), &segments);
    return written + segments.written();
}

uint32_t encode_time_text(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form) {
    const char *text = reinterpret_cast<const char *>(field);
    if (!(desc->descFlags & DESC_POINTER) && desc->bound > 0 &&
        strnlen(text, static_cast<size_t>(desc->bound)) == static_cast<size_t>(desc->bound))
        e.fail(MSG_TOO_MANY, static_cast<uint64_t>(desc->bound));
    std::string contents;
    if (e.canonical()) {
        SessionBlock block(e.ctx(), TIME_TEXT_BLOCK);
        if (time_text_canonical(e.ctx(), text, block.get()) != 0) e.fail(MSG_TIME_DIGITS);
        contents = time_contents(e, desc->lookupIndex, block.get());
    } else {
        contents = time_contents(e, desc->lookupIndex, text);
    }
    StringSource s;
    s.data = reinterpret_cast<const unsigned char *>(contents.data());
    s.count = static_cast<uint32_t>(contents.size());
    return write_string(e, s, form, desc);
}

}  // namespace ber_encoder
