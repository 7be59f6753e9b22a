// Identifier and length octets, and the contents of the primitive kinds:
// numbers, identifiers, times, strings and bit strings, under DER, BER and
// CER, each against its known encoding.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "asn_ber_header.h"
#include "encoder_test_support.h"

namespace {

using namespace enctest;

TEST(BerHeader, IdentifierOctets) {
    struct {
        uint16_t tag;
        bool constructed;
        const char *octets;
    } cases[] = {
        {universal(30), false, "1E"},        {universal(31), false, "1F 1F"},          {universal(127), false, "1F 7F"},
        {universal(128), false, "1F 81 00"}, {universal(16383), false, "1F FF 7F"},    {context(3), true, "A3"},
        {asn_tag_code(1, 5), false, "45"},   {asn_tag_code(3, 200), true, "FF 81 48"},
    };
    for (const auto &c : cases) {
        unsigned char buffer[BER_HEADER_MAX];
        uint32_t n = ber_tag_octets(c.tag, c.constructed, buffer + sizeof buffer);
        EXPECT_EQ(hex_of(buffer + sizeof buffer - n, n), c.octets) << c.tag;
    }
}

TEST(BerHeader, LengthOctetsAndWholeHeaders) {
    struct {
        int64_t length;
        const char *octets;
    } cases[] = {{0, "00"},
                 {127, "7F"},
                 {128, "81 80"},
                 {256, "82 01 00"},
                 {16777216, "84 01 00 00 00"},
                 {BER_INDEFINITE, "80"},
                 {4294967295, "84 FF FF FF FF"}};
    for (const auto &c : cases) {
        unsigned char buffer[BER_HEADER_MAX];
        uint32_t n = ber_length_octets(c.length, buffer + sizeof buffer);
        EXPECT_EQ(hex_of(buffer + sizeof buffer - n, n), c.octets) << c.length;
    }
    unsigned char buffer[BER_HEADER_MAX];
    uint32_t n = ber_write_header(universal(16), 300, true, buffer + sizeof buffer);
    EXPECT_EQ(hex_of(buffer + sizeof buffer - n, n), "30 82 01 2C");
    n = ber_write_header(context(1), BER_INDEFINITE, true, buffer + sizeof buffer);
    EXPECT_EQ(hex_of(buffer + sizeof buffer - n, n), "A1 80");
}

class Values : public EncoderContext {
protected:
    void ready(int r = ASN_DER) {
        init(t.header());
        rules(r);
    }
    MiniTable t;
};

TEST_F(Values, UniversalTagNumbersOfAPrimitive) {
    uint16_t n30 = t.add(desc_of(KIND_NULL, 1), {universal(30)});
    uint16_t n31 = t.add(desc_of(KIND_NULL, 1), {universal(31)});
    uint16_t n127 = t.add(desc_of(KIND_NULL, 1), {universal(127)});
    uint16_t n128 = t.add(desc_of(KIND_NULL, 1), {universal(128)});
    uint16_t n16383 = t.add(desc_of(KIND_NULL, 1), {universal(16383)});
    ready();
    unsigned char null = 0;
    EXPECT_EQ(encoded(n30, &null), "1E 00");
    EXPECT_EQ(encoded(n31, &null), "1F 1F 00");
    EXPECT_EQ(encoded(n127, &null), "1F 7F 00");
    EXPECT_EQ(encoded(n128, &null), "1F 81 00 00");
    EXPECT_EQ(encoded(n16383, &null), "1F FF 7F 00");
}

TEST_F(Values, IntegersInTheirShortestForm) {
    uint16_t i64 = t.add(desc_of(KIND_INTEGER, 8, 8), {universal(2)});
    uint16_t i8 = t.add(desc_of(KIND_INTEGER, 1, 1), {universal(2)});
    uint16_t u64 = t.add(desc_of(KIND_UNSIGNED, 8, 8), {universal(2)});
    uint16_t u16 = t.add(desc_of(KIND_UNSIGNED, 2, 2), {universal(2)});
    ready();
    struct {
        int64_t v;
        const char *der;
    } signedCases[] = {{0, "02 01 00"},
                       {127, "02 01 7F"},
                       {128, "02 02 00 80"},
                       {-128, "02 01 80"},
                       {-129, "02 02 FF 7F"},
                       {256, "02 02 01 00"},
                       {-1, "02 01 FF"},
                       {INT64_MIN, "02 08 80 00 00 00 00 00 00 00"},
                       {INT64_MAX, "02 08 7F FF FF FF FF FF FF FF"}};
    for (const auto &c : signedCases) EXPECT_EQ(encoded(i64, &c.v), c.der) << c.v;
    int8_t small = -100;
    EXPECT_EQ(encoded(i8, &small), "02 01 9C");
    uint64_t u = 255;
    EXPECT_EQ(encoded(u64, &u), "02 02 00 FF");
    u = UINT64_MAX;
    EXPECT_EQ(encoded(u64, &u), "02 09 00 FF FF FF FF FF FF FF FF");
    u = uint64_t{1} << 63;
    EXPECT_EQ(encoded(u64, &u), "02 09 00 80 00 00 00 00 00 00 00");
    uint16_t u2 = 0x8000;
    EXPECT_EQ(encoded(u16, &u2), "02 03 00 80 00");
    rules(ASN_BER);
    ctx.encodeFlags |= ber_encoder::ENC_INDEFINITE;  // forwards: the length is written before the contents
    int64_t v = -129;
    EXPECT_EQ(encoded(i64, &v), "02 02 FF 7F");
    EXPECT_EQ(encoded(u64, &u), "02 09 00 80 00 00 00 00 00 00 00");
}

TEST_F(Values, BooleanAndNull) {
    uint16_t b = t.add(desc_of(KIND_BOOLEAN, 1), {universal(1)});
    uint16_t n = t.add(desc_of(KIND_NULL, 1), {universal(5)});
    ready();
    for (unsigned char v : {0, 1, 2, 0x7F}) EXPECT_EQ(encoded(b, &v), v ? "01 01 FF" : "01 01 00");
    unsigned char null = 0;
    EXPECT_EQ(encoded(n, &null), "05 00");
    rules(ASN_CER);
    unsigned char two = 2;
    EXPECT_EQ(encoded(b, &two), "01 01 FF");
    EXPECT_EQ(encoded(n, &null), "05 00");
}

TEST_F(Values, EnumerationsHeldAsIndexesTakeTheListedValue) {
    static const int32_t kList[] = {0, 5, -3};
    uint16_t count = t.number(3);
    t.value(kList);
    t.flags(TABLE_ENUM_AS_INDEX | TABLE_NO_PER);
    AsnTypeDesc e = desc_of(KIND_ENUMERATED_SIGNED, 4, 4);
    e.first = count;
    uint16_t en = t.add(e, {universal(10)});
    e.descFlags |= DESC_EXTENSIBLE;  // the last entry is the extension marker's
    uint16_t ext = t.add(e, {universal(10)});
    ready();
    int32_t index = 2;
    EXPECT_EQ(encoded(en, &index), "0A 01 FD");
    index = 3;
    EXPECT_EQ(encode(en, &index), ASN_RC_CONSTRAINT);
    EXPECT_EQ(message(), 36);
    index = 2;
    EXPECT_EQ(encode(ext, &index), ASN_RC_CONSTRAINT);
    index = 1;
    EXPECT_EQ(encoded(ext, &index), "0A 01 05");
}

struct ArcsInline {
    uint16_t count;
    uint32_t arcs[6];
};
struct ArcNode {
    ArcNode *next;
    uint32_t arc;
};
struct ArcsPointer {
    uint16_t count;
    const uint32_t *arcs;
};

TEST_F(Values, ObjectIdentifierArcs) {
    AsnTypeDesc inl = desc_of(KIND_OID_ARCS_INLINE, sizeof(ArcsInline), 4, offsetof(ArcsInline, arcs),
                              DESC_DEFINITE_LENGTHS | DESC_SIZE_BOUND, 6);
    inl.count = 4;
    uint16_t arcsInline = t.add(inl, {universal(6)});
    AsnTypeDesc list = desc_of(KIND_OID_ARCS_LIST, sizeof(void *), 4, offsetof(ArcNode, arc));
    uint16_t arcsList = t.add(list, {universal(6)});
    AsnTypeDesc ptr = desc_of(KIND_OID_ARCS_POINTER, sizeof(ArcsPointer), 4, offsetof(ArcsPointer, arcs));
    ptr.count = 4;
    uint16_t arcsPointer = t.add(ptr, {universal(6)});
    for (int r : {ASN_DER, ASN_CER}) {
        ready(r);
        ArcsInline rsadsi{4, {1, 2, 840, 113549}};
        EXPECT_EQ(encoded(arcsInline, &rsadsi), "06 06 2A 86 48 86 F7 0D");
        ArcsInline big{3, {2, 100, 3}};
        EXPECT_EQ(encoded(arcsInline, &big), "06 03 81 34 03");
        ArcsInline bad{2, {0, 40}};
        EXPECT_EQ(encode(arcsInline, &bad), ASN_RC_LIMIT);
        EXPECT_EQ(message(), 71);
        ArcsInline one{1, {1}};
        EXPECT_EQ(encode(arcsInline, &one), ASN_RC_LIMIT);
        ArcsInline three{2, {3, 1}};
        EXPECT_EQ(encode(arcsInline, &three), ASN_RC_LIMIT);
        ArcNode n4{nullptr, 113549}, n3{&n4, 840}, n2{&n3, 2}, n1{&n2, 1};
        ArcNode *head = &n1;
        EXPECT_EQ(encoded(arcsList, &head), "06 06 2A 86 48 86 F7 0D");
        static const uint32_t kArcs[] = {2, 5, 4, 3};
        ArcsPointer p{4, kArcs};
        EXPECT_EQ(encoded(arcsPointer, &p), "06 03 55 04 03");
        p.arcs = nullptr;
        EXPECT_EQ(encode(arcsPointer, &p), ASN_RC_BAD_VALUE);
        asn_term_context(&ctx);
        initialised = false;
    }
}

AsnTime time_of(int year, int month, int day, int hour, int minute, int second, int ms = 0, int zone = 0,
                bool utc = true) {
    auto i16 = [](int v) { return static_cast<int16_t>(v); };
    return {i16(year), i16(month), i16(day), i16(hour), i16(minute), i16(second), i16(ms), i16(zone), utc};
}

// A TLV of the given identifier octets and a short text.
std::string text_tlv(const char *identifier, const std::string &text) {
    char length[4];
    std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(text.size()));
    return std::string(identifier) + " " + length + " " +
           hex_of(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

TEST_F(Values, UtcAndGeneralizedTimes) {
    uint16_t utc = t.add(desc_of(KIND_UTC_TIME, 18), {universal(23)});
    uint16_t gen = t.add(desc_of(KIND_GENERALIZED_TIME, 18), {universal(24)});
    ready();
    AsnTime v = time_of(10, 3, 26, 6, 9, 42);
    EXPECT_EQ(encoded(utc, &v), text_tlv("17", "100326060942Z"));
    v = time_of(1999, 3, 26, 6, 9, 42);
    EXPECT_EQ(encoded(utc, &v), text_tlv("17", "990326060942Z"));
    v = time_of(2049, 3, 26, 6, 9, 0);
    EXPECT_EQ(encoded(utc, &v), text_tlv("17", "490326060900Z"));
    ctx.timeOptions = ber_encoder::TIME_DROP_ZERO_SECONDS_UTC;
    EXPECT_EQ(encoded(utc, &v), text_tlv("17", "4903260609Z"));
    ctx.timeOptions = 0;
    v = time_of(2010, 3, 26, 6, 9, 42, 500);
    EXPECT_EQ(encoded(gen, &v), text_tlv("18", "20100326060942.5Z"));
    v = time_of(2010, 3, 26, 6, 9, 42, 120);
    EXPECT_EQ(encoded(gen, &v), text_tlv("18", "20100326060942.12Z"));
    v = time_of(2010, 3, 26, 6, 9, 42, 0);
    EXPECT_EQ(encoded(gen, &v), text_tlv("18", "20100326060942Z"));
    v = time_of(2010, 3, 26, 6, 9, 0);
    ctx.timeOptions = ber_encoder::TIME_DROP_ZERO_SECONDS_GENERALIZED;
    EXPECT_EQ(encoded(gen, &v), text_tlv("18", "201003260609Z"));
    ctx.timeOptions = 0;
    // Local time and offsets: DER and CER refuse them.
    AsnTime local = time_of(2010, 3, 26, 6, 9, 42, 0, 0, false);
    EXPECT_EQ(encode(gen, &local), ASN_RC_BAD_TIME);
    EXPECT_EQ(message(), 9);
    AsnTime offset = time_of(10, 3, 26, 6, 9, 42, 0, -90, false);
    EXPECT_EQ(encode(utc, &offset), ASN_RC_BAD_TIME);
    ctx.timeOptions = ber_encoder::TIME_UTC_OFFSET_ALLOWED;
    EXPECT_EQ(encoded(utc, &offset), text_tlv("17", "100326060942-0130"));
    ctx.timeOptions = 0;
    rules(ASN_BER);
    EXPECT_EQ(encoded(gen, &local), text_tlv("18", "20100326060942"));
    AsnTime east = time_of(2010, 3, 26, 6, 9, 42, 250, 540, false);
    EXPECT_EQ(encoded(gen, &east), text_tlv("18", "20100326060942.25+0900"));
    EXPECT_EQ(encoded(utc, &offset), text_tlv("17", "100326060942-0130"));
    // Fields out of range, unless checks are off.
    rules(ASN_DER);
    struct {
        AsnTime time;
        int message;
    } bad[] = {{time_of(10, 13, 1, 0, 0, 0), 74}, {time_of(10, 1, 32, 0, 0, 0), 75},
               {time_of(10, 1, 1, 24, 0, 0), 76}, {time_of(10, 1, 1, 0, 60, 0), 77},
               {time_of(10, 1, 1, 0, 0, 60), 78}, {time_of(10, 1, 1, 0, 0, 0, 5), 79}};
    for (const auto &b : bad) {
        EXPECT_EQ(encode(utc, &b.time), ASN_RC_BAD_TIME);
        EXPECT_EQ(message(), b.message);
    }
    AsnTime year = time_of(12345, 1, 1, 0, 0, 0);
    EXPECT_EQ(encode(gen, &year), ASN_RC_BAD_TIME);
    EXPECT_EQ(message(), 73);
    ctx.encodeFlags |= FLAG_NO_CONSTRAINT_CHECK;
    AsnTime month13 = time_of(10, 13, 1, 0, 0, 0);
    EXPECT_EQ(encoded(utc, &month13), text_tlv("17", "101301000000Z"));
}

TEST_F(Values, OctetStringsAndCerSegments) {
    uint16_t os = t.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data)), {universal(4)});
    ready(ASN_CER);
    Bytes data(1001, 0x5A);
    AsnOctets v{1000, data.data()};
    ASSERT_EQ(encode(os, &v), 0) << ctx.diagText;
    EXPECT_EQ(hex_of(octets.data(), 4), "04 82 03 E8");
    EXPECT_EQ(octets.size(), 1004u);
    v.length = 1001;
    ASSERT_EQ(encode(os, &v), 0) << ctx.diagText;
    ASSERT_EQ(octets.size(), 2u + 4 + 1000 + 2 + 1 + 2);
    EXPECT_EQ(hex_of(octets.data(), 6), "24 80 04 82 03 E8");
    EXPECT_EQ(hex_of(octets.data() + 1006, 5), "04 01 5A 00 00");
    rules(ASN_DER);
    ASSERT_EQ(encode(os, &v), 0);
    EXPECT_EQ(hex_of(octets.data(), 4), "04 82 03 E9");
    v = {0, nullptr};
    EXPECT_EQ(encoded(os, &v), "04 00");
    v = {3, nullptr};
    EXPECT_EQ(encode(os, &v), ASN_RC_BAD_VALUE);
    EXPECT_EQ(message(), 72);
}

TEST_F(Values, LongEncodingsComeBackInOneBlock) {
    uint16_t os = t.add(desc_of(KIND_OCTET_STRING, sizeof(AsnOctets), 4, offsetof(AsnOctets, data)), {universal(4)});
    ready();
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 31 + 7);
    AsnOctets v{10000, data.data()};
    for (int r : {ASN_DER, ASN_BER}) {
        rules(r);
        if (r == ASN_BER) ctx.encodeFlags |= ber_encoder::ENC_INDEFINITE;
        ASSERT_EQ(encode(os, &v), 0);
        ASSERT_EQ(octets.size(), 10004u);
        EXPECT_EQ(hex_of(octets.data(), 4), "04 82 27 10");
        EXPECT_TRUE(std::equal(data.begin(), data.end(), octets.begin() + 4));
    }
}

TEST_F(Values, BitStringsTrimNamedBitsUnderDer) {
    AsnTypeDesc mask = desc_of(KIND_BIT_MASK, 2, 0, 0, DESC_DEFINITE_LENGTHS | DESC_NAMED_BITS, 9);
    mask.first = 1;
    uint16_t keyUsage = t.add(mask, {universal(3)});
    AsnTypeDesc bits = desc_of(KIND_BIT_STRING, sizeof(AsnBits), 4, offsetof(AsnBits, bits));
    uint16_t plain = t.add(bits, {universal(3)});
    bits.first = 1;
    uint16_t named = t.add(bits, {universal(3)});
    ready();
    uint16_t certSign = 0x0600;  // bits 5 and 6: keyCertSign and cRLSign
    EXPECT_EQ(encoded(keyUsage, &certSign), "03 02 01 06");
    uint16_t none = 0;
    EXPECT_EQ(encoded(keyUsage, &none), "03 01 00");
    uint16_t digitalSignature = 0x8000;
    EXPECT_EQ(encoded(keyUsage, &digitalSignature), "03 02 07 80");
    rules(ASN_BER);
    EXPECT_EQ(encoded(keyUsage, &certSign), "03 03 07 06 00");
    rules(ASN_DER);
    ctx.encodeFlags |= ber_encoder::ENC_MEASURE;  // a measurement counts the BER form
    AsnBuffer out{0, nullptr};
    ASSERT_EQ(asn_encode(&ctx, keyUsage, &certSign, &out), 0);
    EXPECT_EQ(out.length, 5u);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(ctx.rules, ASN_DER) << "the rules are DER again after measuring";
    ctx.encodeFlags &= ~ber_encoder::ENC_MEASURE;
    unsigned char data[] = {0x6F, 0xFF};  // 9 bits: the unused bits are written as 0
    AsnBits v{9, data};
    EXPECT_EQ(encoded(plain, &v), "03 03 07 6F 80");
    unsigned char trailing[] = {0x60, 0x00};
    AsnBits n{16, trailing};
    EXPECT_EQ(encoded(named, &n), "03 02 05 60");
    EXPECT_EQ(encoded(plain, &n), "03 03 00 60 00");
    AsnBits empty{0, nullptr};
    EXPECT_EQ(encoded(plain, &empty), "03 01 00");
}

TEST_F(Values, CerSegmentsOfABitString) {
    uint16_t bits = t.add(desc_of(KIND_BIT_STRING, sizeof(AsnBits), 4, offsetof(AsnBits, bits)), {universal(3)});
    ready(ASN_CER);
    Bytes data(1000, 0xFF);
    AsnBits v{999 * 8, data.data()};
    ASSERT_EQ(encode(bits, &v), 0);
    EXPECT_EQ(hex_of(octets.data(), 5), "03 82 03 E8 00") << "999 octets and the unused-bits octet fit one";
    v.bitCount = 999 * 8 + 4;
    ASSERT_EQ(encode(bits, &v), 0);
    ASSERT_EQ(octets.size(), 2u + 5 + 999 + 4 + 2);
    EXPECT_EQ(hex_of(octets.data(), 7), "23 80 03 82 03 E8 00");
    EXPECT_EQ(hex_of(octets.data() + 1006, 6), "03 02 04 F0 00 00");
}

struct Huge {
    uint16_t length;
    const unsigned char *bytes;
};

TEST_F(Values, HugeIntegersInTheirShortestForm) {
    AsnTypeDesc h = desc_of(KIND_HUGE_INTEGER, sizeof(AsnHugeInteger), 2, offsetof(AsnHugeInteger, bytes));
    uint16_t twos = t.add(h, {universal(2)});
    h.bound = 0;
    uint16_t magnitude = t.add(h, {universal(2)});
    ready();
    struct {
        Bytes value;
        uint16_t pdu;
        const char *der;
    } cases[] = {
        {hex("00 00 7F"), twos, "02 01 7F"},
        {hex("FF FF 80"), twos, "02 01 80"},
        {hex("00 80"), twos, "02 02 00 80"},
        {hex("80"), magnitude, "02 02 00 80"},
        {hex("00 00 01"), magnitude, "02 01 01"},
        {hex("FF 7F"), twos, "02 02 FF 7F"},
        {hex("00"), twos, "02 01 00"},
    };
    for (const auto &c : cases) {
        Huge v{static_cast<uint16_t>(c.value.size()), c.value.data()};
        EXPECT_EQ(encoded(c.pdu, &v), c.der) << hex_of(c.value);
    }
    Huge empty{0, nullptr};
    EXPECT_EQ(encode(twos, &empty), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 107);
    Bytes tooLong(4097, 0x11);
    Huge big{4097, tooLong.data()};
    EXPECT_EQ(encode(twos, &big), ASN_RC_LIMIT);
    EXPECT_EQ(message(), 99);
}

TEST_F(Values, WideCharacterStrings) {
    AsnTypeDesc bmp = desc_of(KIND_BMP_STRING, sizeof(AsnBmpString), 4, offsetof(AsnBmpString, units));
    bmp.lookupIndex = 30;
    uint16_t bmpString = t.add(bmp, {universal(30)});
    bmp.lookupIndex = 12;
    uint16_t bmpAsUtf8 = t.add(bmp, {universal(12)});
    AsnTypeDesc uni =
        desc_of(KIND_UNIVERSAL_STRING, sizeof(AsnUniversalString), 4, offsetof(AsnUniversalString, units));
    uni.lookupIndex = 28;
    uint16_t universalString = t.add(uni, {universal(28)});
    uni.lookupIndex = 12;
    uint16_t universalAsUtf8 = t.add(uni, {universal(12)});
    for (int r : {ASN_DER, ASN_CER}) {
        ready(r);
        uint16_t ab[] = {0x41, 0x42};
        AsnBmpString v{2, ab};
        EXPECT_EQ(encoded(bmpString, &v), "1E 04 00 41 00 42");
        EXPECT_EQ(encoded(bmpAsUtf8, &v), "0C 02 41 42");
        uint16_t korean[] = {0xAC00, 0x00E9};
        AsnBmpString k{2, korean};
        EXPECT_EQ(encoded(bmpAsUtf8, &k), "0C 05 EA B0 80 C3 A9");
        uint16_t surrogate[] = {0x41, 0xD800};
        AsnBmpString s{2, surrogate};
        EXPECT_EQ(encode(bmpAsUtf8, &s), ASN_RC_DATA_ERROR);
        EXPECT_EQ(message(), 88);
        uint32_t wide[] = {0x1F600, 0x41, 0x7FFFFFFF};
        AsnUniversalString u{3, wide};
        EXPECT_EQ(encoded(universalString, &u), "1C 0C 00 01 F6 00 00 00 00 41 7F FF FF FF");
        EXPECT_EQ(encoded(universalAsUtf8, &u), "0C 0B F0 9F 98 80 41 FD BF BF BF BF BF");
        uint32_t fffe[] = {0xFFFE};
        AsnUniversalString bad{1, fffe};
        EXPECT_EQ(encode(universalAsUtf8, &bad), ASN_RC_DATA_ERROR);
        asn_term_context(&ctx);
        initialised = false;
    }
}

TEST_F(Values, EightBitTexts) {
    AsnTypeDesc text = desc_of(KIND_CHAR_STRING, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
    text.lookupIndex = 12;
    uint16_t utf8 = t.add(text, {universal(12)});
    AsnTypeDesc inl = desc_of(KIND_CHAR_STRING, 8, 0, 0, DESC_DEFINITE_LENGTHS | DESC_SIZE_BOUND | DESC_CONSTRAINED, 8);
    inl.lookupIndex = 22;
    uint16_t ia5 = t.add(inl, {universal(22)});
    AsnTypeDesc fixed = desc_of(KIND_CHAR_FIXED, 5);
    fixed.lookupIndex = 19;
    uint16_t printable = t.add(fixed, {universal(19)});
    AsnTypeDesc gen = desc_of(KIND_CHAR_STRING, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
    gen.lookupIndex = 24;
    uint16_t genText = t.add(gen, {universal(24)});
    ready();
    const char *hello = "h\xC3\xA9";
    EXPECT_EQ(encoded(utf8, &hello), "0C 03 68 C3 A9");
    const char *broken = "\xC3";
    EXPECT_EQ(encode(utf8, &broken), ASN_RC_DATA_ERROR);
    EXPECT_EQ(message(), 136);
    const char *none = nullptr;
    EXPECT_EQ(encode(utf8, &none), ASN_RC_BAD_VALUE);
    char seven[8] = "1234567";
    EXPECT_EQ(encoded(ia5, seven), "16 07 31 32 33 34 35 36 37");
    char eight[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};  // no room for the NUL
    EXPECT_EQ(encode(ia5, eight), ASN_RC_TOO_MANY);
    char ab[5] = {'A', 'B', ' ', ' ', ' '};
    EXPECT_EQ(encoded(printable, ab), "13 02 41 42");
    char blanks[5] = {' ', ' ', ' ', ' ', ' '};
    EXPECT_EQ(encoded(printable, blanks), "13 01 20");
    const char *time = "20100326060942Z";
    EXPECT_EQ(encoded(genText, &time), text_tlv("18", time));
    const char *localTime = "20100326060942";
    EXPECT_EQ(encode(genText, &localTime), ASN_RC_BAD_TIME);
    ctx.encodeFlags |= FLAG_NO_CONSTRAINT_CHECK;
    EXPECT_EQ(encoded(utf8, &broken), "0C 01 C3");
    EXPECT_EQ(encoded(genText, &localTime), text_tlv("18", localTime));
}

TEST_F(Values, TimeTypesAsIsoTexts) {
    auto timeType = [&](unsigned stringTag) {
        AsnTypeDesc d = desc_of(KIND_TIME_TEXT, sizeof(char *), 0, 0, DESC_DEFINITE_LENGTHS | DESC_POINTER);
        d.lookupIndex = stringTag;
        return t.add(d, {universal(stringTag == 14 ? 14 : stringTag)});
    };
    uint16_t date = timeType(31), timeOfDay = timeType(32), dateTime = timeType(33), duration = timeType(34),
             time = timeType(14);
    ready();
    const char *d = "2010-03-26";
    EXPECT_EQ(encoded(date, &d), text_tlv("1F 1F", "20100326"));
    const char *tod = "06:09:42";
    EXPECT_EQ(encoded(timeOfDay, &tod), text_tlv("1F 20", "060942"));
    const char *dt = "2010-03-26T06:09:42";
    EXPECT_EQ(encoded(dateTime, &dt), text_tlv("1F 21", "20100326060942"));
    const char *p = "P0Y5M";
    EXPECT_EQ(encoded(duration, &p), text_tlv("1F 22", "5M"));
    const char *interval = "2010-01-01T00:00+09:00/2010-01-02T00:00+09:00";
    EXPECT_EQ(encoded(time, &interval), text_tlv("0E", "2010-01-01T00:00+09/2010-01-02T00:00"));
    const char *notTime = "2010-02-30";
    EXPECT_EQ(encode(date, &notTime), ASN_RC_BAD_TIME);
    EXPECT_EQ(message(), 73);
    const char *shortDate = "2010-03";
    EXPECT_EQ(encode(date, &shortDate), ASN_RC_BAD_TIME);
    rules(ASN_BER);
    EXPECT_EQ(encoded(duration, &p), text_tlv("1F 22", "0Y5M")) << "BER keeps the text as it is";
    EXPECT_EQ(encoded(time, &notTime), text_tlv("0E", notTime));
}

}  // namespace
