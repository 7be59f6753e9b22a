// Inner interface of the BER/DER/CER encoder: the output position of one
// encode, the octet writers, the value walk and the per-kind steps it
// dispatches to. With definite lengths the output is filled back to front
// (contents, then length, then identifier); with indefinite lengths front to
// back. Every failure raises a numbered message and leaves.
#ifndef KORVAN_ASN_BER_ENCODER_H
#define KORVAN_ASN_BER_ENCODER_H

#include <cstdint>
#include <cstring>
#include <span>

#include "asn_ber_trace.h"
#include "asn_context.h"
#include "asn_errors.h"
#include "asn_support.h"

namespace ber_encoder {

// Messages of the encoder (ids of the runtime's message table).
enum : int {
    MSG_KIND_NOT_ENCODABLE = 2,
    MSG_BAD_ALTERNATIVE = 8,
    MSG_LENGTH_TOO_LARGE = 11,
    MSG_ENUM_INDEX = 36,
    MSG_KIND_UNKNOWN = 39,
    MSG_NO_REAL_ENCODER = 62,
    MSG_ADDITION_MISSING = 69,
    MSG_BAD_ARCS = 71,
    MSG_TIME_DIGITS = 73,
    MSG_TIME_FRACTION = 79,
    MSG_TOO_MANY = 80,
    MSG_EMPTY_COMPONENT = 81,
    MSG_EMPTY_STORED = 82,
    MSG_NO_OPEN_VALUE = 83,
    MSG_GROUP_MISSING = 87,
    MSG_UNENCODABLE_UNIT = 88,
    MSG_OPEN_NOT_ENCODED = 89,
    MSG_OPEN_WITHOUT_PDU = 90,
    MSG_NO_STORED_ENCODING = 91,
    MSG_NON_MINIMAL_TAG = 92,
    MSG_TAG_TOO_LARGE = 93,
    MSG_NUMBER_TOO_LARGE = 99,
    MSG_FIELD_TOO_SMALL = 100,
    MSG_EMPTY_INTEGER = 107,
    MSG_UTF8_INVALID = 136,
    MSG_EXTERNAL_SEGMENTS = 153,
    MSG_PIECE_NOT_OCTETS = 184,
};

// Encode flags read from the context during the walk.
enum : uint32_t {
    ENC_TRACE = 0x2,
    ENC_MEASURE = 0x40,
    ENC_CALLER_BUFFER = 0x4,
    ENC_INDEFINITE = 0x20,
    ENC_DEFINITE = 0x10,
    ENC_MOVE_TO_START = 0x80,
    ENC_MOVE_TO_END = 0x100,
    ENC_OPEN_FROM_VALUE = 0x2000,
    ENC_DECODED_KNOWN = 0x400000,
};

// Mode bits of the encoder.
enum : uint32_t { MODE_DER_MEASURED = 0x1000 };

// Context time options of UTCTime and GeneralizedTime.
enum : uint32_t {
    TIME_DROP_ZERO_SECONDS_GENERALIZED = 0x02,
    TIME_DROP_ZERO_SECONDS_UTC = 0x04,
    TIME_UTC_OFFSET_ALLOWED = 0x20,
};

// CER cuts strings longer than this into primitive segments.
constexpr uint32_t kSegmentOctets = 1000;

// The encoding form of a kind: 1 primitive, 2 constructed, 0 decided per
// value (CER strings, and kinds that have no encoding).
int encoding_form(const AsnContext *ctx, const AsnTypeDesc *desc);

// Keeps a path frame current for as long as a value is walked.
class FrameScope {
public:
    FrameScope(AsnContext *ctx, const char *typeName, const void *field, uint8_t kind = 0);
    ~FrameScope() { ctx_->currentFrame = frame_.parent; }
    FrameScope(const FrameScope &) = delete;
    FrameScope &operator=(const FrameScope &) = delete;
    PathFrame &frame() { return frame_; }

private:
    AsnContext *ctx_;
    PathFrame frame_{};
};

// The deepest nesting of values an encode walks: a value in memory whose
// pointers lead back into itself must not exhaust the stack. (The context's
// general nesting limit is the decoder's, for segments of constructed strings.)
constexpr uint32_t kMaxValueDepth = 256;

// The tag levels of a value's trace record (a value with more goes untraced).
constexpr unsigned kMaxTraceLevels = 8;
struct TraceLevels {
    bool on = false;
    BerTraceLevel levels[kMaxTraceLevels];
};

class Encoder {
public:
    Encoder(AsnContext *ctx, uint32_t callFlags, bool forwards);

    AsnContext *ctx() const { return ctx_; }
    const AsnSpecHeader &table() const { return *ctx_->specTable; }
    const AsnTypeDesc *type(unsigned index) const;
    std::span<const uint16_t> tag_list(const AsnTypeDesc *desc) const;
    uint32_t call_flags() const { return callFlags_; }
    bool forwards() const { return forwards_; }
    bool measuring() const { return ctx_->encodeFlags & ENC_MEASURE; }
    bool checks_off() const { return ctx_->encodeFlags & FLAG_NO_CONSTRAINT_CHECK; }
    bool der() const { return ctx_->rules == ASN_DER; }
    bool cer() const { return ctx_->rules == ASN_CER; }
    // DER and CER: DEFAULT values left out, named bits trimmed, SET OF sorted.
    bool canonical() const { return der() || cer(); }
    [[noreturn]] void fail(int messageId, uint64_t argument = 0) const;

    // One level of value nesting for the time of a scope (message 180 beyond
    // kMaxValueDepth).
    class Nesting {
    public:
        explicit Nesting(Encoder &e) : e_(e) {
            if (e.depth_ >= kMaxValueDepth) e.fail(MSG_DEPTH_LIMIT, kMaxValueDepth);
            ++e.depth_;
        }
        ~Nesting() { --e_.depth_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Encoder &e_;
    };

    // --- output ------------------------------------------------------------------------
    // Opens the output in the caller's buffer (NULL: chunks of the manager).
    void open(unsigned char *buffer, uint32_t size);
    // Joins the output: the encoding's length; *data its first octet.
    uint32_t finish(bool atStart, unsigned char **data);
    // Octets counted in measuring mode.
    uint32_t measured() const { return measured_; }
    uint32_t put_octet(unsigned char octet);
    uint32_t put_octets(const unsigned char *octets, uint32_t n);
    uint32_t put_signed(unsigned count, int64_t value);
    uint32_t put_unsigned(unsigned count, uint64_t value);
    uint32_t put_tag(uint16_t tag, bool constructed);
    uint32_t put_length(uint64_t length);
    // n octets held in the memory manager's external store (handle: where they are).
    uint32_t put_external(const void *handle, uint32_t n, bool mustExist);
    // Nested levels: each piece between push and pop is one encoding that
    // the pop sorts (mask as for mem_sort_encodings) and puts back.
    void level_push();
    void level_join();
    void level_sort_merge(uint32_t mask);

    // Nodes of a linked list in reverse order (backwards filling): pushes a
    // marker and every node; list_pop gives them back last first, NULL at the marker.
    uint32_t list_count(const void *firstNode);
    const unsigned char *list_pop();

    // --- the value walk ------------------------------------------------------------
    // Writes the value in field (identifier, length and contents octets);
    // the octets written.
    uint32_t encode_value(const AsnTypeDesc *desc, const unsigned char *field);
    // Filling forwards: the identifier octets of the first `levels` tags of
    // desc, each followed by 0x80 where it opens an indefinite length.
    uint32_t put_indefinite_headers(const AsnTypeDesc *desc, unsigned levels, int form, bool storedEncoding,
                                    bool retagged);

    // The trace record of a stored encoding written as it is, for a value
    // without tags of its own (its tag is read from the identifier octets).
    void trace_stored(const AsnTypeDesc *desc, const unsigned char *encoding, uint32_t length);

private:
    // The last n octets written, when they lie in one piece of the output
    // (never while measuring); else NULL.
    const unsigned char *last_written(uint32_t n) const;
    void trace_value(const AsnTypeDesc *desc, const PathFrame &frame, const TraceLevels &trace, unsigned levels,
                     const unsigned char *contents, uint32_t length);
    uint32_t used_in_chunk() const { return forwards_ ? outPos_ : outSize_ - outPos_; }
    void resume(unsigned char *chunk, uint32_t size);
    void next_chunk();
    uint32_t dispatch(const AsnTypeDesc *desc, const unsigned char *field, int &form);

    AsnContext *ctx_;
    uint32_t callFlags_;
    bool forwards_;
    unsigned char *outBase_ = nullptr;
    void *outChunks_ = nullptr;  // the current output level
    uint32_t outPos_ = 0;
    uint32_t outSize_ = 0;
    uint32_t measured_ = 0;
    uint32_t depth_ = 0;  // values being walked, one inside the other
    uint32_t traceDepth_ = 0;
};

// --- helpers shared by the steps --------------------------------------------------------------

inline const void *read_pointer(const void *field) {
    const void *p;
    std::memcpy(&p, field, sizeof p);
    return p;
}

inline const unsigned char *byte_pointer(const void *field) {
    return static_cast<const unsigned char *>(read_pointer(field));
}

// The component number's name from the value table, NULL when it has none.
const char *component_name(const Encoder &e, const AsnComponent &comp);

// The descriptor of a PDU number, NULL when the number is not in the table.
const AsnTypeDesc *pdu_type(const Encoder &e, int64_t pdu);

// A size above a descriptor's bound fails (message 80) when the type is
// constrained and checks are on, or always for inline layouts.
void check_size(const Encoder &e, const AsnTypeDesc *desc, uint64_t count, bool inlineLayout);

// --- the per-kind steps (their files: records, lists, numbers, strings) ------------------------
uint32_t encode_record(Encoder &e, const AsnTypeDesc *desc, const unsigned char *record);
uint32_t encode_choice(Encoder &e, const AsnTypeDesc *desc, const unsigned char *record);
uint32_t encode_collection(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_stored(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_stored_list(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_open_type(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_stored_known(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, bool retagged);
uint32_t encode_containing(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form);
uint32_t encode_number(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_oid_arcs(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_time(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_string(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form,
                       const AsnTypeDesc *headers);
uint32_t encode_bit_string(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form,
                           const AsnTypeDesc *headers);
uint32_t encode_bit_mask(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field);
uint32_t encode_pieces(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form);
uint32_t encode_time_text(Encoder &e, const AsnTypeDesc *desc, const unsigned char *field, int &form);

// The identifier (and, unless idOnly, the length) at the start of a stored
// encoding: the octets it takes; form 2 when constructed, else 1; length -1
// when indefinite.
uint32_t stored_header(const Encoder &e, const unsigned char *start, uint32_t available, int *form, int64_t *length,
                       bool idOnly);

}  // namespace ber_encoder

extern "C" {
// The encode routine of the BER family (BER, DER and CER).
int ber_encode_pdu(AsnContext *ctx, int pdu, const void *value, AsnBuffer *out, uint32_t flags);
}

#endif
