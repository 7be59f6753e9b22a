// The contents of string values as runs of octets or character units, and
// how they are written: octet for octet, as big-endian units, or converted
// to UTF-8; whole, or under CER cut into primitive segments.
#ifndef KORVAN_ASN_BER_STRING_OUTPUT_H
#define KORVAN_ASN_BER_STRING_OUTPUT_H

#include <cstdint>

#include "ber_encoder.h"

namespace ber_encoder {

// One run of contents: octets, or units of 2 or 4 bytes in machine order.
struct StringSource {
    const unsigned char *data = nullptr;
    uint32_t count = 0;  // octets or units
    unsigned width = 1;  // bytes of a unit in memory
    bool utf8 = false;   // units written as UTF-8 sequences, else big-endian
    bool external = false;
};

// The UTF-8 octets of a 16- or 32-bit unit and their number; 0 for a
// surrogate, U+FFFE, U+FFFF or a value above 2^31 - 1.
uint32_t utf8_sequence(uint32_t unit, unsigned char out[6]);

// Contents octets of a run once converted (message 88 for a unit UTF-8
// cannot represent).
uint64_t source_octets(Encoder &e, const StringSource &source);

// CER segments (X.690 9.2), front to back: each a primitive 04 (or 03 with
// its own unused-bits octet) of 1000 contents octets, the last shorter.
class Segments {
public:
    Segments(Encoder &e, uint64_t octets, bool bits, unsigned lastUnusedBits);
    uint32_t write(const unsigned char *octets, uint32_t n);
    uint32_t written() const { return written_; }

private:
    void open_segment();

    Encoder &e_;
    uint64_t remaining_;  // data octets not yet placed
    uint32_t leftInSegment_ = 0;
    bool bits_;
    unsigned lastUnused_;
    uint32_t written_ = 0;
};

// Writes a run in the current direction, through the segments when given;
// the octets written.
uint32_t write_source(Encoder &e, const StringSource &source, Segments *segments);

// Writes a run as the whole contents of a string value: filling forwards
// with its length (and under CER with the value's headers once the form is
// decided, cut into segments above 1000 octets); backwards just the contents.
uint32_t write_string(Encoder &e, const StringSource &source, int &form, const AsnTypeDesc *headers);

// The identifier octets of the value's levels under CER, once its form is decided.
uint32_t put_decided_headers(Encoder &e, const AsnTypeDesc *headers, int form);

}  // namespace ber_encoder

#endif
