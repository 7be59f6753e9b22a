// Inner interface of the BER/DER decoder: the input window of one decode with
// its octet budget, identifiers and lengths, the value step and the handlers
// of each kind. Every failure raises a numbered message; in lenient mode a
// continuable message returns and the handler goes on as the comments say.
#ifndef KORVAN_ASN_BER_DECODER_H
#define KORVAN_ASN_BER_DECODER_H

#include <cstdint>
#include <span>

#include "asn_ber_trace.h"
#include "asn_constraints.h"
#include "asn_context.h"
#include "asn_errors.h"
#include "asn_memory.h"
#include "asn_support.h"
#include "ber_location.h"
#include "kind_forms.h"

namespace ber {

// Messages of the decoder (ids of the runtime's message table).
enum : int {
    MSG_COUNT_TOO_LARGE = 11,
    MSG_UNUSED_BITS_INSIDE = 13,
    MSG_SIZE = 27,
    MSG_ENUM_UNKNOWN = 36,
    MSG_RELEASE_NODE = 48,
    MSG_UNSIGNED_NEGATIVE = 40,
    MSG_NO_REAL_CODEC = 62,
    MSG_SET_COMPONENT_MISSING = 69,
    MSG_OPEN_TYPE_EMPTY = 83,
    MSG_GROUP_INCOMPLETE = 87,
    MSG_NON_MINIMAL_TAG = 92,
    MSG_TAG_TOO_LARGE = 93,
    MSG_NON_MINIMAL_NUMBER = 96,
    MSG_ARC_EMPTY_GROUP = 97,
    MSG_ARC_TOO_LARGE = 98,
    MSG_LENGTH_TOO_LARGE = 99,
    MSG_FIELD_TOO_SMALL = 100,
    MSG_EOC_MALFORMED = 101,
    MSG_LENGTHS_DO_NOT_NEST = 103,
    MSG_TAG_DIFFERS = 104,
    MSG_OUTER_TAG_DIFFERS = 105,
    MSG_UNUSED_BITS = 106,
    MSG_BAD_CONTENTS = 107,
    MSG_NUL_IN_TEXT = 115,
    MSG_UNEXPECTED_ELEMENT = 116,
    MSG_SET_COMPONENT_TWICE = 117,
    MSG_COMPONENT_MISSING = 118,
    MSG_EOC_MISSING = 119,
    MSG_INDEFINITE_PRIMITIVE = 120,
    MSG_CONSTRUCTION_EXPECTED = 121,
    MSG_PRIMITIVE_EXPECTED = 122,
    MSG_NO_PDU_FOR_TAG = 123,
    MSG_HEADER_TOO_LONG = 124,
    MSG_NOT_DECODABLE = 125,
    MSG_NEGATIVE_LENGTH = 126,
    MSG_EOC_WHERE_VALUE = 127,
    MSG_OPEN_TYPE_NOT_FILLED = 128,
    MSG_OID_TOO_LONG = 130,
    MSG_UTF8_INVALID = 136,
    MSG_FORBIDDEN_COMPONENT = 137,
    MSG_BEYOND_OUTERMOST = 139,
    MSG_WIDE_REMAINDER = 141,
    MSG_OID_CONSTRUCTED = 142,
    MSG_EXTERNAL_CONSTRUCTED = 153,
    MSG_CONTAINED_EMPTY = 256,
    MSG_CODE_POINT_TOO_LARGE = 257,
};

// Arguments of message 125 (not decodable): where the decoder found itself.
enum : int {
    NOT_DECODABLE_NO_DESTINATION = 1,
    NOT_DECODABLE_EMPTY_WINDOW = 2,
    NOT_DECODABLE_NO_BLOCK = 3,
    NOT_DECODABLE_KIND = 4,
    NOT_DECODABLE_NUMBER_KIND = 5,
    NOT_DECODABLE_EMPTY_WINDOW_SKIPPING = 7,
};

// Decode call flags this decoder reads.
enum : uint32_t {
    CALL_REPLACED_OUTER_TAG = 0x1,
    CALL_TRACE = 0x2,
    CALL_CALLER_BUFFER = 0x4,
    CALL_CALLER_SIZE = 0x8,
    CALL_LENIENT = 0x10,
    CALL_TABLE_CONSTRAINTS = 0x2000,
    CALL_DEFER_OPEN_TYPES = 0x40000,
    CALL_NESTED_WINDOW = 0x200000,
    CALL_TYPED_OPEN_TYPES = 0x400000,
    CALL_STRICT = 0x20000000,
    CALL_EXTERNAL_IN_MEMORY = 0x40000000,
};

constexpr int32_t kIndefinite = -1;

// One identifier and length as read.
struct Header {
    uint16_t tag = 0;  // class << 14 | number; 0 = end-of-contents
    bool constructed = false;
    int32_t length = 0;          // kIndefinite or the definite length
    uint64_t start = 0;          // offset of the identifier octet
    uint64_t contents = 0;       // offset of the first contents octet
    bool endOfContents = false;  // 00 octets where a value was expected (lenient mode)
};

// The contents a value may take: up to a definite end, or up to its own
// end-of-contents octets.
// (No member initialisers: the value step keeps a few of them uninitialised
// until it needs them.)
struct Extent {
    uint64_t end;
    bool indefinite;
};

// A value being decoded: its type, its field and its contents' extent.
struct Frame {
    const AsnTypeDesc *desc;
    unsigned char *field;  // NULL: the handler allocates the record and returns it
    Extent extent;
};

// Work of one decode that its nested decodes share: contained encodings
// waiting for the pass after the decode, and blocks to release once the
// decode has succeeded. Nodes are tracked blocks of the decode's session.
struct PendingContained {
    PendingContained *next;
    const AsnTypeDesc *desc;  // kind 75
    unsigned char *record;    // the value's record
};
struct ReleaseNode {
    ReleaseNode *next;
    void *block;
};
struct DecodeWork {
    PendingContained *pending = nullptr;  // newest first
    ReleaseNode *release = nullptr;
};
DecodeWork &work_of(AsnContext *ctx);
// Records that references into [from, from + size) now lie at `to`.
void relocate_pending(AsnContext *ctx, const unsigned char *from, uint32_t size, unsigned char *to);

class Decoder {
public:
    Decoder(AsnContext *ctx, uint32_t callFlags);

    AsnContext *ctx() const { return ctx_; }
    const AsnSpecHeader &table() const { return *ctx_->specTable; }
    uint32_t flags() const { return flags_; }
    bool der() const { return der_; }
    bool relaxed() const { return relaxed_; }
    bool lenient() const { return ctx_->modeBits & MODE_REPORT; }
    bool checks_off() const { return flags_ & FLAG_NO_CONSTRAINT_CHECK; }

    // --- reporting ----------------------------------------------------------------------
    // Raises a message; returns only when it continues (lenient mode).
    void report(int messageId, uint64_t argument = 0) const;
    void report_tags(int messageId, uint16_t expected, uint16_t found) const;
    // Raises a message and never returns: the decoder cannot go on from here.
    [[noreturn]] void fail(int messageId, uint64_t argument = 0) const;

    // --- input (ber_input.cpp) ---------------------------------------------------------
    // Octets consumed since the input was opened.
    uint64_t offset() const { return ctx_->inputWindowOffset + ctx_->inputPos; }
    uint8_t read_octet() {
        if (ctx_->inputPos >= ctx_->inputEnd) return read_octet_refilled();
        charge(1);
        return ctx_->inputBase[ctx_->inputPos++];
    }
    // The next octet without consuming or charging it.
    uint8_t peek_octet();
    void charge(uint64_t n) {
        if (ctx_->pduBytesLeft < 0) return;
        if (static_cast<uint64_t>(ctx_->pduBytesLeft) < n) beyond_outermost();
        ctx_->pduBytesLeft -= static_cast<int64_t>(n);
    }
    void copy_octets(unsigned char *destination, uint32_t n);
    void skip_octets(uint64_t n);
    // A view of the next n octets when the window holds them all (consumed
    // and charged), else NULL with nothing consumed.
    const unsigned char *take_view(uint32_t n);
    Header read_header(bool capture);
    void capture(bool on);
    std::span<const unsigned char> captured() const;
    // End-of-contents of an indefinite extent: consumes 00 00 and answers true.
    bool at_eoc();
    // True when the contents of the extent are used up (the end-of-contents
    // octets of an indefinite one consumed).
    bool at_end(const Extent &extent) { return extent.indefinite ? at_eoc() : offset() >= extent.end; }
    // The end of a value's contents: a definite extent must be met exactly,
    // an indefinite one needs its end-of-contents octets.
    void finish(const Extent &extent);
    Extent extent_of(const Header &header) const;
    // Skips the contents of a value whose header was read (nested indefinite
    // encodings followed to their end-of-contents octets).
    void skip_contents(const Header &header);

    // --- allocation --------------------------------------------------------------------
    void *alloc(uint32_t size) { return ctx_->memOps->allocResult(ctx_, size); }
    // The record of a value held through a pointer is allocated and linked.
    unsigned char *record_of(const Frame &frame, uint32_t size);
    const AsnTypeDesc *type(unsigned index) const {
        if (index >= table().typeCount) no_type();
        return &table().types[index];
    }
    std::span<const uint16_t> tag_list(const AsnTypeDesc *desc) const {
        const uint16_t *list = table().tagPool + desc->tagsIndex;
        return {list + 1, list[0]};
    }
    unsigned find_component(uint32_t listIndex, uint16_t tag) const;
    const char *component_name(const AsnComponent &comp) const;

    // --- values (ber_value.cpp) ----------------------------------------------------------
    // Decodes the outermost value of a PDU; returns its record.
    void *decode_top(const AsnTypeDesc *desc, void *callerRecord);
    // Decodes one value whose first header was read; returns the record (the
    // field's, or the block a handler allocated when the field was NULL).
    unsigned char *decode_value(const AsnTypeDesc *desc, unsigned char *field, const Header &first, Naming naming = {});

private:
    unsigned char *dispatch(const Frame &frame, const Header &h);
    void trace_value(const AsnTypeDesc *desc, const Naming &naming, std::span<const BerTraceLevel> levels,
                     const Header &innermost);
    uint8_t read_octet_refilled();
    [[noreturn]] void beyond_outermost() const;
    [[noreturn]] void no_type() const;

    AsnContext *ctx_;
    uint32_t flags_;
    bool der_;
    bool relaxed_;
    uint32_t depth_ = 0;  // nesting of the traced values
    friend class DepthCount;
};

// The contents of a string value as read (ber_contents.cpp): a view of the
// input when one primitive encoding lies in the window, else chunks of
// tracked blocks, newest first. Released when it goes out of scope.
enum class Mode { Bits, Octets, Characters };
class Contents {
public:
    explicit Contents(Decoder &d) : d_(d) {}
    ~Contents();
    Contents(const Contents &) = delete;
    Contents &operator=(const Contents &) = delete;

    uint32_t size() const { return size_; }
    uint8_t unused_bits() const { return unusedBits_; }
    // Copies the octets, in order, to `destination` (size() octets).
    void join(unsigned char *destination) const;
    // The octets in one piece when they are (a view, or one chunk), else NULL.
    const unsigned char *contiguous() const;
    // Octet i (0-based).
    unsigned char at(uint32_t i) const;

    // Appends octets that are already in memory (a captured header).
    void append_copy(const unsigned char *data, uint32_t n);
    // Appends the next n input octets.
    void append_input(uint32_t n) { append(n, UINT64_MAX, false); }

    // Reads the contents of a value whose header was read: primitive or
    // constructed of segments; at most `bound` octets are kept, the excess
    // octets are counted in excess().
    void read(const Header &h, Mode mode, uint64_t bound, bool keepExcess);
    uint64_t excess() const { return excess_; }
    // True when an excess octet was not zero (or was not looked at).
    bool excess_non_zero() const { return excessNonZero_; }

private:
    struct Chunk {
        Chunk *prev;
        uint32_t used;
        uint32_t capacity;
    };
    void read_segment(const Header &h, Mode mode, uint64_t bound, bool keepExcess, bool &unusedSeen, bool &anyOctets);
    void append(uint32_t n, uint64_t bound, bool keepExcess);
    void unview();
    unsigned char *room(uint32_t *n);

    Decoder &d_;
    const unsigned char *view_ = nullptr;
    Chunk *newest_ = nullptr;
    uint32_t size_ = 0;
    uint64_t excess_ = 0;
    bool excessNonZero_ = false;
    uint8_t unusedBits_ = 0;
};

// Each segment of a constructed string, within the general nesting limit:
// UNIVERSAL 3 in bit mode, 4 otherwise (another tag is reported and skipped),
// none running past a definite end.
template <class Segment>
void for_each_segment(Decoder &d, const Header &h, Mode mode, Segment &&segment) {
    struct Depth {
        AsnContext *ctx;
        explicit Depth(AsnContext *c) : ctx(c) { asn_depth_enter(c); }
        ~Depth() { asn_depth_leave(ctx); }
    } depth(d.ctx());
    Extent extent = d.extent_of(h);
    uint16_t segmentTag = mode == Mode::Bits ? 0x0003 : 0x0004;
    while (!d.at_end(extent)) {
        Header s = d.read_header(true);
        if (s.tag != segmentTag) {
            d.report_tags(MSG_TAG_DIFFERS, segmentTag, s.tag);
            d.skip_contents(s);
            continue;
        }
        if (!extent.indefinite && s.length != kIndefinite && s.contents + static_cast<uint32_t>(s.length) > extent.end)
            d.fail(MSG_LENGTHS_DO_NOT_NEST);
        segment(s);
    }
    if (!extent.indefinite && d.offset() != extent.end) d.fail(MSG_LENGTHS_DO_NOT_NEST);
}

// Handlers per kind, each given the value's frame and its (last) header.
unsigned char *decode_number(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_oid_arcs(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_time(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_counted(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_inline_content(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_text(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_bit_mask(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_pieces(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_sequence(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_set(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_choice(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_list(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_counted_array(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_inline_array(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_open(Decoder &d, const Frame &f, const Header &h);
unsigned char *decode_containing(Decoder &d, const Frame &f, const Header &h);

// Open-type resolution (call flag 0x2000, ber_open.cpp): the relation level
// or inner object a type asks for while its value is decoded; the values of
// components that relations refer to; and, after the outermost value, the
// open types that waited for a later component (or for the pass, with flag
// 0x40000) decoded as the types their relations give.
class RelationLevelScope {
public:
    RelationLevelScope(const Decoder &d, const AsnTypeDesc *desc)
        : ctx_(d.ctx()),
          desc_(desc),
          active_((d.flags() & CALL_TABLE_CONSTRAINTS) &&
                  (desc->descFlags & (DESC_RELATION_OUTER | DESC_RELATION_INNER))) {
        if (active_) mark_ = asn_relation_enter(ctx_, desc, 1);
    }
    ~RelationLevelScope() {
        if (active_) asn_relation_leave(ctx_, desc_, mark_, 1);
    }
    RelationLevelScope(const RelationLevelScope &) = delete;
    RelationLevelScope &operator=(const RelationLevelScope &) = delete;

private:
    AsnContext *ctx_;
    const AsnTypeDesc *desc_;
    bool active_;
    RelationMark mark_{};
};
void register_relation_value(const Decoder &d, const AsnComponent &comp, const unsigned char *field);
void resolve_deferred_open_types(Decoder &d);
// Queues a block of the decoded value for release once the decode has
// succeeded (message 48 when no node can be had).
void queue_release(const Decoder &d, void *block);

// Open types and captured encodings (ber_open.cpp).
// The tags of an open type's list that it reads itself: for a typed open
// type those before the ones its known type's stored encoding carries (in
// the re-tagged form the last one it reads stands for the known type's first).
unsigned open_type_own_tags(const Decoder &d, const AsnTypeDesc *desc);
// The whole TLV whose header was just read with capture on, as one new block
// of the decoded value; its length goes to *length (0 and NULL when empty).
// A `replaced` header stands in the block in place of the one read.
unsigned char *capture_tlv(Decoder &d, const Header &header, uint32_t *length,
                           std::span<const unsigned char> replaced = {});
// Decodes `length` octets at `data` as a value of `desc` into `record` (or a
// new record when NULL) while the running decode waits (ber_entry.cpp).
void *decode_embedded(Decoder &outer, const AsnTypeDesc *desc, const unsigned char *data, uint32_t length, void *record,
                      uint32_t *consumed = nullptr);

// Parses a UTCTime or GeneralizedTime text: 0, or 1..6 as the value's fault
// (1 malformed, 2 a field missing under DER, 3 comma, 4 empty fraction,
// 5 trailing zero in the fraction, 6 a zone other than Z under DER).
int parse_time(const char *text, uint32_t length, AsnTime *out, bool utc, bool strict, uint32_t *consumed);

}  // namespace ber

extern "C" {
// The decode routine of the BER family (BER, DER and CER).
int ber_decode_pdu(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags);
// The BER family's nested-decode hook: decodes a further PDU from another
// input while a decode runs (its failures leave that decode).
int ber_decode_nested(AsnContext *ctx, int *pdu, const unsigned char **data, AsnBuffer *input, void **value,
                      void *unused1, void *unused2, uint32_t flags);
}

#endif
