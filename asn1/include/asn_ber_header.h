// Identifier and length octets of BER, written back to front into a small
// buffer: the encoder's headers and the headers the decoder rebuilds.
#ifndef KORVAN_ASN_BER_HEADER_H
#define KORVAN_ASN_BER_HEADER_H

#include <cstdint>

extern "C" {

// Room for the longest header: three identifier octets and five length octets.
constexpr uint32_t BER_HEADER_MAX = 8;
// The length argument of an indefinite length.
constexpr int64_t BER_INDEFINITE = -1;

// Identifier octets of a tag code (class << 14 | number), ending just
// before `end`: one octet below number 31, else 0x1F and one or two
// subsequent octets. The number of octets.
uint32_t ber_tag_octets(uint16_t tag, bool constructed, unsigned char *end);
// Length octets ending just before `end`: the short form below 128, else
// the fewest long-form octets; 0x80 for BER_INDEFINITE. The number of octets.
uint32_t ber_length_octets(int64_t length, unsigned char *end);
// A whole header (identifier, then length) ending just before `end`.
uint32_t ber_write_header(uint16_t tag, int64_t length, bool constructed, unsigned char *end);

}  // extern "C"

#endif
