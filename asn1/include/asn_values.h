// In-memory forms of ASN.1 values. A decoded value is a tree of these plain
// records; the type descriptors of the schema table give, for every
// type, which form it takes and where its fields lie.
#ifndef KORVAN_ASN_VALUES_H
#define KORVAN_ASN_VALUES_H

#include <cstddef>
#include <cstdint>

extern "C" {

// Counted byte buffer of the runtime entries and the OID text conversions.
struct AsnBuffer {
    uint32_t length;
    unsigned char *data;
};

// OBJECT IDENTIFIER: the contents octets only (no identifier or length).
struct AsnOid {
    uint16_t length;
    unsigned char *bytes;
};

// INTEGER too wide for a native field: big-endian two's complement octets.
struct AsnHugeInteger {
    uint16_t length;
    unsigned char *bytes;
};

// BIT STRING of any length: ceil(bitCount / 8) bytes, unused bits zero.
struct AsnBits {
    uint32_t bitCount;
    unsigned char *bits;
};

// OCTET STRING.
struct AsnOctets {
    uint32_t length;
    unsigned char *data;
};

// 8-bit character string that may hold NUL characters (TeletexString).
struct AsnCountedString {
    uint32_t count;
    char *chars;
};

// BMPString: 16-bit units in native byte order.
struct AsnBmpString {
    uint32_t count;
    uint16_t *units;
};

// UniversalString: 32-bit units in native byte order.
struct AsnUniversalString {
    uint32_t count;
    uint32_t *units;
};

// Open type (ANY): the complete encoding, identifier and length included.
struct AsnOpen {
    uint32_t length;
    unsigned char *encoding;
};

// Open type resolved through an information object set: the PDU number of
// the contained type, its encoding and, once decoded, its value.
struct AsnOpenType {
    int32_t pdu;
    uint32_t length;
    unsigned char *encoding;
    void *decoded;
};

// UTCTime and GeneralizedTime. A UTCTime keeps its two-digit year as encoded.
struct AsnTime {
    int16_t year;
    int16_t month;
    int16_t day;
    int16_t hour;
    int16_t minute;
    int16_t second;
    int16_t fraction;  // milliseconds
    int16_t zone;      // offset in minutes, negative west of UTC
    uint8_t utc;       // 1 when the text ended in Z
};

}  // extern "C"

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(AsnOid) == 8 && offsetof(AsnOid, bytes) == 4);
static_assert(sizeof(AsnBits) == 8 && sizeof(AsnOctets) == 8 && sizeof(AsnOpen) == 8);
static_assert(sizeof(AsnOpenType) == 16);
#endif
static_assert(sizeof(AsnTime) == 18, "the table gives a time record 18 bytes");

#endif
