// Identifier and length octets, written back to front (X.690 8.1.2, 8.1.3).
#include "asn_ber_header.h"

extern "C" {

uint32_t ber_tag_octets(uint16_t tag, bool constructed, unsigned char *end) {
    unsigned number = tag & 0x3FFF;
    auto first = static_cast<unsigned char>((tag >> 14) << 6 | (constructed ? 0x20 : 0));
    if (number < 31) {
        end[-1] = static_cast<unsigned char>(first | number);
        return 1;
    }
    unsigned char *p = end;
    *--p = static_cast<unsigned char>(number & 0x7F);
    if (number >= 128) *--p = static_cast<unsigned char>(0x80 | number >> 7);
    *--p = static_cast<unsigned char>(first | 0x1F);
    return static_cast<uint32_t>(end - p);
}

uint32_t ber_length_octets(int64_t length, unsigned char *end) {
    if (length < 0) {
        end[-1] = 0x80;
        return 1;
    }
    if (length < 128) {
        end[-1] = static_cast<unsigned char>(length);
        return 1;
    }
    unsigned char *p = end;
    auto value = static_cast<uint64_t>(length);
    while (value) {
        *--p = static_cast<unsigned char>(value);
        value >>= 8;
    }
    uint32_t n = static_cast<uint32_t>(end - p);
    *--p = static_cast<unsigned char>(0x80 | n);
    return n + 1;
}

uint32_t ber_write_header(uint16_t tag, int64_t length, bool constructed, unsigned char *end) {
    uint32_t n = ber_length_octets(length, end);
    return n + ber_tag_octets(tag, constructed, end - n);
}

}  // extern "C"
