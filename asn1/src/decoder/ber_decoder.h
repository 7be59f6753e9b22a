// Inner interface of the BER/DER decoder: the input window of one decode,
// the identifier and length reader, and the per-kind handlers that the value
// step dispatches to. Every failure raises a numbered message and leaves.
#ifndef KORVAN_ASN_BER_DECODER_H
#define KORVAN_ASN_BER_DECODER_H

#include <cstdint>
#include <span>

#include "asn_context.h"
#include "asn_errors.h"
#include "asn_support.h"

namespace ber {

// Messages of the decoder (ids of the runtime's message table).
enum : int {
    MSG_EOC_OUT_OF_PLACE = 13,
    MSG_COUNT_TOO_LARGE = 11,
    MSG_SIZE = 27,
    MSG_NO_REAL_CODEC = 62,
    MSG_SET_COMPONENT_MISSING = 69,
    MSG_UNSIGNED_NEGATIVE = 40,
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
    MSG_EXPLICIT_ON_PRIMITIVE = 121,
    MSG_CONSTRUCTED_NOT_ALLOWED = 122,
    MSG_HEADER_TOO_LONG = 124,
    MSG_NOT_DECODABLE = 125,
    MSG_EOC_WHERE_VALUE = 127,
    MSG_OPEN_TYPE_NOT_FILLED = 128,
    MSG_OID_TOO_LONG = 130,
    MSG_UTF8_INVALID = 136,
    MSG_FORBIDDEN_COMPONENT = 137,
    MSG_BEYOND_OUTERMOST = 139,
    MSG_WIDE_REMAINDER = 141,
    MSG_OID_CONSTRUCTED = 142,
    MSG_CODE_POINT_TOO_LARGE = 257,
};

// Keeps the nesting count of a value for as long as it is being decoded.
class DepthGuard {
public:
    explicit DepthGuard(AsnContext *ctx) : ctx_(ctx) { asn_depth_enter(ctx); }
    ~DepthGuard() { asn_depth_leave(ctx_); }
    DepthGuard(const DepthGuard &) = delete;
    DepthGuard &operator=(const DepthGuard &) = delete;

private:
    AsnContext *ctx_;
};

constexpr int32_t kIndefinite = -1;

// One identifier and length as read.
struct Header {
    uint32_t start;     // position of the identifier octet
    uint32_t contents;  // position of the first contents octet
    uint16_t tag;       // class << 14 | number; 0 = end-of-contents
    bool constructed;
    int32_t length;  // kIndefinite or the definite length
};

// The bounds of a value's contents: a definite end, or an indefinite
// encoding that ends at its end-of-contents octets (bounded by `end`).
struct Extent {
    uint32_t end;  // no octet at or beyond this is read
    bool indefinite;
};

class Decoder {
public:
    Decoder(AsnContext *ctx, std::span<const unsigned char> input, uint32_t callFlags);

    AsnContext *ctx() const { return ctx_; }
    const AsnSpecHeader &table() const { return *ctx_->specTable; }
    bool der() const { return der_; }
    bool relaxed() const { return relaxed_; }
    uint32_t flags() const { return flags_; }
    uint32_t position() const { return pos_; }
    void seek(uint32_t pos) { pos_ = pos; }
    const unsigned char *at(uint32_t pos) const { return input_.data() + pos; }

    // Decodes the outermost value of a PDU into a new record; returns it.
    void *decode_top(const AsnTypeDesc *desc);

    // --- reading ---------------------------------------------------------------------
    [[noreturn]] void fail(int messageId, uint64_t argument = 0) const;
    [[noreturn]] void fail_tags(int messageId, uint16_t expected, uint16_t found) const;
    uint8_t read_octet(uint32_t end);
    Header read_header(uint32_t end);
    // Takes n octets at the current position (bounded by end) and moves on.
    const unsigned char *take(uint32_t n, uint32_t end);
    // True at the end of a value's contents: the definite end reached or the
    // end-of-contents octets consumed.
    bool at_end(const Extent &extent);
    void finish(const Extent &extent);
    // Skips one whole TLV that starts at the current position.
    void skip_value(uint32_t end);
    // Position just after the whole TLV whose header is given.
    uint32_t value_end(const Header &header, uint32_t end);
    Extent extent_of(const Header &header, uint32_t end) const;

    // --- the value step and the per-kind handlers -------------------------------------
    // Decodes a value into field; `header` is the value's first header, already
    // read (none for an untagged open type or CHOICE: see decode_component).
    void decode_value(const AsnTypeDesc *desc, unsigned char *field, const Header &header, uint32_t end);
    // Reads the next element's header and decodes it as desc.
    void decode_component(const AsnTypeDesc *desc, unsigned char *field, const Header &header, uint32_t end);

    void *alloc(uint32_t size);
    const AsnTypeDesc *type(unsigned index) const;
    std::span<const uint16_t> tag_list(const AsnTypeDesc *desc) const;
    // Component or alternative number of a tag in a lookup list, 0 when none.
    unsigned find_component(uint32_t listIndex, uint16_t tag) const;

private:
    void decode_contents(const AsnTypeDesc *desc, unsigned char *field, const Header &header, uint32_t end);
    void decode_sequence(const AsnTypeDesc *desc, unsigned char *record, const Header &header, uint32_t end);
    void decode_set(const AsnTypeDesc *desc, unsigned char *record, const Header &header, uint32_t end);
    void decode_choice(const AsnTypeDesc *desc, unsigned char *record, const Header &header, uint32_t end);
    void decode_list(const AsnTypeDesc *desc, unsigned char *field, const Header &header, uint32_t end);
    void finish_record(const AsnTypeDesc *desc, unsigned char *record, const uint8_t *presence);

    AsnContext *ctx_;
    std::span<const unsigned char> input_;
    uint32_t pos_ = 0;
    uint32_t flags_;
    bool der_;
    bool relaxed_;
};

// Primitive and string contents (ber_contents.cpp).
void decode_number(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end);
void decode_counted(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end);
void decode_text(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end);
void decode_bit_mask(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end);
void decode_time(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end);
// Open types (ber_open.cpp): the complete encoding is kept.
void decode_open(Decoder &d, const AsnTypeDesc *desc, unsigned char *field, const Header &h, uint32_t end, bool tagged);

// Parses a UTCTime or GeneralizedTime text: 0, or 1..6 as the value's fault
// (1 malformed, 2 a field missing under DER, 3 comma, 4 empty fraction,
// 5 trailing zero in the fraction, 6 a zone other than Z under DER).
int parse_time(const char *text, uint32_t length, AsnTime *out, bool utc, bool strict, uint32_t *consumed);

}  // namespace ber

extern "C" {
// The decode routine of the BER family (BER, DER and CER).
int ber_decode_pdu(AsnContext *ctx, int *pdu, AsnBuffer *in, void **valueOut, uint32_t flags);
}

#endif
