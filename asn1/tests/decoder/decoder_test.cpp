// The BER/DER decoder through the runtime entry on hand-made encodings: one
// table of cases per family of the decoder's rules, each naming the message
// it expects; nothing is left allocated after any of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../schema_builder.h"
#include "../test_support.h"
#include "asn_free.h"
#include "asn_pdu_types.h"
#include "ber_decoder.h"
#include "entries.h"
#include "failure_texts.h"

namespace {

using asntest::Bytes;
using asntest::hex;
using asntest::tlv;
using namespace asnpdu;

Bytes ascii(const char *text) {
    return Bytes(text, text + std::strlen(text));
}

class Decode : public LinkedContext {
protected:
    void SetUp() override {
        LinkedContext::SetUp();
        counter.install(&ctx);
        asn_set_rules(&ctx, ASN_DER);
        // The checks the decoder makes itself (time ranges, UTF-8) are on; the
        // constraint checker has its own tests and accepts every value here.
        ctx.state->checkHook = accept_every_value;
    }
    void TearDown() override {
        EXPECT_TRUE(counter.live.empty()) << counter.live.size() << " blocks left";
        LinkedContext::TearDown();
    }
    // Decodes and returns the runtime code; value holds the record on success.
    int decode(int pdu, const Bytes &bytes) {
        static unsigned char none[1];
        AsnBuffer in{static_cast<uint32_t>(bytes.size()),
                     bytes.empty() ? none : const_cast<unsigned char *>(bytes.data())};
        value = nullptr;
        ctx.state->lastMessage = 0;
        int rc = asn_decode(&ctx, &pdu, &in, &value);
        if (rc) { EXPECT_EQ(value, nullptr); }
        decodedPdu = pdu;
        return rc;
    }
    void release() {
        if (value) { EXPECT_EQ(asn_free_pdu(&ctx, decodedPdu, value), 0); }
        value = nullptr;
    }
    // Expects the decode to fail with the given message.
    void expect_message(int pdu, const Bytes &bytes, int message) {
        EXPECT_EQ(decode(pdu, bytes), asn_message(message)->returnCode) << ctx.diagText;
        EXPECT_EQ(ctx.state->lastMessage, message) << ctx.diagText;
    }
    template <class T>
    const T &as() const {
        return *static_cast<const T *>(value);
    }

    BlockCounter counter;
    void *value = nullptr;
    int decodedPdu = 0;
};

constexpr int kVersion = 138, kSerial = 139, kUniqueId = 142, kKeyId = 2, kAttributeType = 122, kTime = 141,
              kCpsUri = 11, kCountry = 132, kExtensions = 144, kExtension = 145, kAlgorithm = 148, kAtv = 123,
              kCertificate = 136, kKeyUsage = 4;

struct Failure {
    const char *what;
    int pdu;
    const char *encoding;
    int message;
    const char *keyword;  // a word of the message's text
};

// Encodings the decoder refuses, with the message that says why.
const Failure kFailures[] = {
    {"INTEGER with a redundant 00", kVersion, "02 02 00 7F", 96, "INTEGER contents not minimal"},
    {"INTEGER with a redundant FF", kVersion, "02 02 FF 80", 96, "INTEGER contents not minimal"},
    {"INTEGER without contents", kVersion, "02 00", 107, "malformed contents"},
    {"INTEGER of 9 octets", kVersion, "02 09 01 00 00 00 00 00 00 00 00", 11, "integer too large"},
    {"INTEGER too wide for its 32-bit field", kVersion, "02 05 01 00 00 00 00", 11, "integer too large"},
    {"huge INTEGER with a redundant 00", kSerial, "02 02 00 01", 96, "INTEGER contents not minimal"},
    {"huge INTEGER without contents", kSerial, "02 00", 107, "malformed contents"},
    {"INTEGER constructed", kVersion, "22 03 02 01 01", 122, "primitive encoding expected"},
    {"BIT STRING with 5 unused bits and no octets", kUniqueId, "03 01 05", 106, "unused-bit count"},
    {"BIT STRING with 8 unused bits", kUniqueId, "03 02 08 00", 106, "unused-bit count"},
    {"constructed BIT STRING with unused bits before the last segment", kUniqueId,
     "23 80 03 02 04 F0 03 02 00 0A 00 00", 13, "segment follows"},
    {"OBJECT IDENTIFIER without contents", kAttributeType, "06 00", 107, "malformed contents"},
    {"OBJECT IDENTIFIER constructed", kAttributeType, "26 03 06 01 2A", 142, "constructed OBJECT IDENTIFIER"},
    {"UTCTime without seconds under DER", kTime, "17 0B 39 39 31 32 33 31 32 33 35 39 5A", 9, "canonical time"},
    {"UTCTime with a zone offset under DER", kTime, "17 11 39 39 31 32 33 31 32 33 35 39 35 39 2B 30 31 30 30", 9,
     "canonical time"},
    {"UTCTime with month 13", kTime, "17 0D 39 39 31 33 33 31 32 33 35 39 35 39 5A", 74, "month"},
    {"UTCTime with hour 24", kTime, "17 0D 39 39 31 32 33 31 32 34 35 39 35 39 5A", 76, "hour"},
    {"UTCTime with a letter", kTime, "17 0D 39 39 31 32 33 31 32 33 35 39 35 58 5A", 107, "malformed contents"},
    {"GeneralizedTime fraction with a trailing zero under DER", kTime,
     "18 12 32 30 32 30 30 31 30 31 30 30 30 30 30 30 2E 35 30 5A", 9, "canonical time"},
    {"GeneralizedTime fraction after a comma under DER", kTime,
     "18 11 32 30 32 30 30 31 30 31 30 30 30 30 30 30 2C 35 5A", 9, "canonical time"},
    {"IA5String with a NUL", kCpsUri, "16 03 41 00 42", 115, "NUL character"},
    {"PrintableString beyond its size bound", kCountry, "13 03 55 53 41", 27, "size out of range"},
    {"BOOLEAN of two octets", kExtension, "30 0B 06 03 55 1D 13 01 02 00 00 04 00", 107, "malformed contents"},
    {"identifier 1F 1E (a low tag number in the long form)", kAtv, "30 08 06 03 55 04 03 7F 1E 00", 92,
     "identifier not minimal"},
    {"identifier with a leading empty group", kAtv, "30 09 06 03 55 04 03 7F 80 01 00", 92, "identifier not minimal"},
    {"length of five octets", kKeyId, "04 85 01 00 00 00 00", 99, "length larger"},
    {"length with the top bit set", kKeyId, "04 84 80 00 00 00", 99, "length larger"},
    {"end-of-contents of 00 05 in an indefinite SEQUENCE", kAlgorithm, "30 80 06 03 2A 03 04 00 05", 101,
     "end-of-contents octets malformed"},
    {"end-of-contents octets where a value is expected", kAlgorithm, "30 04 00 00 06 00", 127,
     "where a value was expected"},
    {"primitive encoding with an indefinite length", kKeyId, "04 80 00 00", 120, "indefinite length on a primitive"},
    {"inner length beyond the outermost value", kAlgorithm, "30 03 06 05 2A 03", 139,
     "past the end of the outermost value"},
    {"inner value past its SEQUENCE but inside the outermost one", kExtensions, "30 0A 30 03 06 05 2A 03 04 05 06 07",
     103, "lengths do not nest"},
    {"outermost tag other than the PDU's", kCertificate, "31 00", 105, "outermost tag"},
    {"components in the wrong order", kAlgorithm, "30 05 05 00 06 01 2A", 104, "tag differs"},
    {"mandatory component missing", kExtension, "30 03 01 01 FF", 104, "tag differs"},
    {"SEQUENCE ends before its mandatory component", kAlgorithm, "30 00", 118, "mandatory SEQUENCE component missing"},
    {"CHOICE tag of no alternative", kTime, "04 01 00", 116, "unexpected element"},
    {"element tag other than the element type's", kExtensions, "30 02 04 00", 104, "tag differs"},
    {"input ends inside the value", kKeyId, "04 05 41 42", 45, "ends before the value"},
    {"empty input", kKeyId, "", 45, "ends before the value"},
};

TEST_F(Decode, RefusedEncodingsNameTheirMessage) {
    for (const Failure &f : kFailures) {
        SCOPED_TRACE(f.what);
        expect_message(f.pdu, hex(f.encoding), f.message);
        EXPECT_NE(std::strstr(ctx.diagText, f.keyword), nullptr) << ctx.diagText;
    }
}

TEST_F(Decode, LenientDecodingReportsEveryFaultAndEndsWithTheFirst) {
    std::string report;
    ctx.traceFile = &report;
    ctx.printHook = gather_print;
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x10);
    for (const Failure &f : kFailures) {
        SCOPED_TRACE(f.what);
        report.clear();
        EXPECT_EQ(decode(f.pdu, hex(f.encoding)), asn_message(f.message)->returnCode) << report;
        EXPECT_NE(report.find(f.keyword), std::string::npos) << report;
    }
}

TEST_F(Decode, LenientDecodingGoesOnPastAContinuableFault) {
    std::string report;
    ctx.traceFile = &report;
    ctx.printHook = gather_print;
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x10);
    // Two components in the wrong order inside one SEQUENCE: both elements are
    // reported, and the missing algorithm after them.
    EXPECT_EQ(decode(kAlgorithm, hex("30 04 05 00 05 00")), asn_message(104)->returnCode);
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 3) << report;
    EXPECT_NE(report.find("mandatory SEQUENCE component missing"), std::string::npos) << report;
}

TEST_F(Decode, NumbersBooleansAndNull) {
    ASSERT_EQ(decode(kVersion, hex("02 01 FF")), 0);
    EXPECT_EQ(as<int32_t>(), -1);
    release();
    ASSERT_EQ(decode(kVersion, hex("02 02 00 80")), 0);
    EXPECT_EQ(as<int32_t>(), 128);
    release();
    ASSERT_EQ(decode(kSerial, hex("02 09 00 FF FF FF FF FF FF FF FF")), 0);
    EXPECT_EQ(as<AsnHugeInteger>().length, 9);
    EXPECT_EQ(as<AsnHugeInteger>().bytes[1], 0xFF);
    release();
    // Any non-zero octet is TRUE; the DEFAULT FALSE is filled in when absent.
    ASSERT_EQ(decode(kExtension, hex("30 0B 06 03 55 1D 13 01 01 02 04 01 00")), 0);
    EXPECT_EQ(as<Extension>().critical, 1);
    EXPECT_EQ(as<Extension>().present, 0x80);
    release();
    ASSERT_EQ(decode(kExtension, hex("30 08 06 03 55 1D 13 04 01 00")), 0);
    EXPECT_EQ(as<Extension>().critical, 0);
    EXPECT_EQ(as<Extension>().present, 0);
    release();
}

TEST_F(Decode, BitStrings) {
    ASSERT_EQ(decode(kUniqueId, hex("03 02 07 80")), 0);
    EXPECT_EQ(as<AsnBits>().bitCount, 1u);
    EXPECT_EQ(as<AsnBits>().bits[0], 0x80);
    release();
    ASSERT_EQ(decode(kUniqueId, hex("03 01 00")), 0);
    EXPECT_EQ(as<AsnBits>().bitCount, 0u);
    EXPECT_EQ(as<AsnBits>().bits, nullptr);
    release();
    ASSERT_EQ(decode(kUniqueId, hex("23 80 03 02 00 0A 03 02 04 F0 00 00")), 0);
    EXPECT_EQ(as<AsnBits>().bitCount, 12u);
    EXPECT_EQ(as<AsnBits>().bits[0], 0x0A);
    EXPECT_EQ(as<AsnBits>().bits[1], 0xF0);
    release();
    // Unused bits are cleared; named bits become a native number, first bit on top.
    ASSERT_EQ(decode(kUniqueId, hex("03 02 04 FF")), 0);
    EXPECT_EQ(as<AsnBits>().bits[0], 0xF0);
    release();
    ASSERT_EQ(decode(kKeyUsage, hex("03 03 07 86 80")), 0);
    EXPECT_EQ(as<uint16_t>(), 0x8680);
    release();
}

TEST_F(Decode, OctetStringsAndTexts) {
    Bytes long_value(1500);
    for (size_t i = 0; i < long_value.size(); ++i) long_value[i] = static_cast<unsigned char>(i * 7);
    ASSERT_EQ(decode(kKeyId, tlv(0x04, long_value)), 0);
    ASSERT_EQ(as<AsnOctets>().length, 1500u);
    EXPECT_EQ(std::memcmp(as<AsnOctets>().data, long_value.data(), 1500), 0);
    release();
    // Constructed, segments of segments, joined in order.
    ASSERT_EQ(decode(kKeyId, hex("24 80 04 01 41 24 06 04 01 42 04 01 43 00 00")), 0);
    ASSERT_EQ(as<AsnOctets>().length, 3u);
    EXPECT_EQ(std::memcmp(as<AsnOctets>().data, "ABC", 3), 0);
    release();
    // Length octets with a leading zero are accepted, also under DER.
    ASSERT_EQ(decode(kKeyId, hex("04 82 00 05 31 32 33 34 35")), 0);
    EXPECT_EQ(as<AsnOctets>().length, 5u);
    release();
    ASSERT_EQ(decode(kCpsUri, tlv(0x16, ascii("https://example.test/cps"))), 0);
    EXPECT_STREQ(as<char *>(), "https://example.test/cps");
    release();
    ASSERT_EQ(decode(kCountry, hex("13 02 4B 52")), 0);
    EXPECT_STREQ(as<char *>(), "KR");
    release();
    // Constructed without segments: an empty text and no octets.
    ASSERT_EQ(decode(kCpsUri, hex("36 00")), 0);
    EXPECT_STREQ(as<char *>(), "");
    release();
    ASSERT_EQ(decode(kKeyId, hex("24 80 00 00")), 0);
    EXPECT_EQ(as<AsnOctets>().length, 0u);
    release();
}

TEST_F(Decode, WideStrings) {
    // DisplayText's bmpString: units in native order; an odd octet count is refused.
    ASSERT_EQ(decode(14, hex("1E 04 D5 5C AD 6D")), 0);
    const auto &text = as<DisplayText>();
    ASSERT_EQ(text.choice, 3);
    ASSERT_EQ(text.u.bmpString.count, 2u);
    EXPECT_EQ(text.u.bmpString.units[0], 0xD55C);
    EXPECT_EQ(text.u.bmpString.units[1], 0xAD6D);
    release();
    expect_message(14, hex("1E 03 D5 5C AD"), 141);
}

TEST_F(Decode, ObjectIdentifiersAndTimes) {
    ASSERT_EQ(decode(kAttributeType, hex("06 03 2A 86 48")), 0);
    ASSERT_EQ(as<AsnOid>().length, 3);
    EXPECT_EQ(as<AsnOid>().bytes[2], 0x48);
    release();
    // Contents octets are kept as they stand, also under DER: an empty group
    // and an unterminated last sub-identifier are left to the constraint check.
    for (const char *encoding : {"06 03 2A 80 01", "06 02 2A 86", "06 03 2A 86 86"}) {
        SCOPED_TRACE(encoding);
        Bytes bytes = hex(encoding);
        ASSERT_EQ(decode(kAttributeType, bytes), 0) << ctx.diagText;
        ASSERT_EQ(as<AsnOid>().length, bytes.size() - 2);
        EXPECT_EQ(std::memcmp(as<AsnOid>().bytes, bytes.data() + 2, bytes.size() - 2), 0);
        release();
    }
    ASSERT_EQ(decode(kAlgorithm, hex("30 05 06 03 2A 86 86")), 0) << ctx.diagText;
    EXPECT_EQ(as<AlgorithmIdentifier>().algorithm.length, 3);
    EXPECT_EQ(as<AlgorithmIdentifier>().algorithm.bytes[2], 0x86);
    release();
    ASSERT_EQ(decode(kTime, tlv(0x17, ascii("991231235959Z"))), 0);
    const AsnTime &utc = as<Time>().u.utcTime;
    EXPECT_EQ(as<Time>().choice, 1);
    EXPECT_EQ(utc.year, 99);
    EXPECT_EQ(utc.month, 12);
    EXPECT_EQ(utc.day, 31);
    EXPECT_EQ(utc.hour, 23);
    EXPECT_EQ(utc.second, 59);
    EXPECT_EQ(utc.utc, 1);
    release();
    ASSERT_EQ(decode(kTime, tlv(0x18, ascii("20200101000000.5Z"))), 0);
    EXPECT_EQ(as<Time>().choice, 2);
    EXPECT_EQ(as<Time>().u.generalTime.year, 2020);
    EXPECT_EQ(as<Time>().u.generalTime.fraction, 500);
    release();
    // Under BER the seconds may be left out.
    asn_set_rules(&ctx, ASN_BER);
    ASSERT_EQ(decode(kTime, tlv(0x17, ascii("9912312359Z"))), 0);
    EXPECT_EQ(as<Time>().u.utcTime.second, 0);
    release();
}

TEST_F(Decode, OpenTypesKeepTheirWholeEncoding) {
    ASSERT_EQ(decode(kAlgorithm, hex("30 07 06 03 2A 03 04 05 00")), 0);
    EXPECT_EQ(as<AlgorithmIdentifier>().present, 0x80);
    ASSERT_EQ(as<AlgorithmIdentifier>().parameters.length, 2u);
    EXPECT_EQ(as<AlgorithmIdentifier>().parameters.encoding[0], 0x05);
    release();
    ASSERT_EQ(decode(kAlgorithm, hex("30 05 06 03 2A 03 04")), 0);
    EXPECT_EQ(as<AlgorithmIdentifier>().present, 0);
    EXPECT_EQ(as<AlgorithmIdentifier>().parameters.length, 0u);
    EXPECT_EQ(as<AlgorithmIdentifier>().parameters.encoding, nullptr);
    release();
    // An indefinite value is kept through its matching end-of-contents.
    Bytes indefinite = hex("30 80 06 03 2A 03 04 30 80 04 01 41 30 80 00 00 00 00 00 00");
    ASSERT_EQ(decode(kAlgorithm, indefinite), 0);
    ASSERT_EQ(as<AlgorithmIdentifier>().parameters.length, 11u);
    EXPECT_EQ(std::memcmp(as<AlgorithmIdentifier>().parameters.encoding, indefinite.data() + 7, 11), 0);
    release();
    // A high tag number in the long form is a value like any other.
    ASSERT_EQ(decode(kAtv, hex("30 08 06 03 55 04 03 7F 1F 00")), 0);
    EXPECT_EQ(as<AttributeTypeAndValue>().value.length, 3u);
    release();
}

TEST_F(Decode, CollectionsAndIndefiniteLengths) {
    ASSERT_EQ(decode(kExtensions, hex("30 00")), 0);
    EXPECT_EQ(as<Extensions_node *>(), nullptr);
    release();
    ASSERT_EQ(decode(kExtensions, hex("30 80 30 08 06 03 55 1D 13 04 01 00 30 80 06 03 55 1D 0F 04 00 00 00 00 00")),
              0);
    const Extensions_node *first = as<Extensions_node *>();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->next, nullptr);
    EXPECT_EQ(first->next->next, nullptr);
    EXPECT_EQ(first->value.extnID.bytes[2], 0x13);
    EXPECT_EQ(first->next->value.extnID.bytes[2], 0x0F);
    release();
}

// A SET's components come in any order, each at most once, the mandatory ones always.
TEST_F(Decode, SetComponentsInAnyOrder) {
    constexpr int kPersonalName = 65;
    ASSERT_EQ(decode(kPersonalName, hex("31 04 80 02 41 42")), 0) << ctx.diagText;
    EXPECT_STREQ(as<PersonalName>().surname, "AB");
    EXPECT_EQ(as<PersonalName>().given_name, nullptr);
    release();
    ASSERT_EQ(decode(kPersonalName, hex("31 0C 83 01 33 81 01 31 82 01 32 80 01 30")), 0) << ctx.diagText;
    EXPECT_STREQ(as<PersonalName>().surname, "0");
    EXPECT_STREQ(as<PersonalName>().given_name, "1");
    EXPECT_STREQ(as<PersonalName>().initials, "2");
    EXPECT_STREQ(as<PersonalName>().generation_qualifier, "3");
    release();
    expect_message(kPersonalName, hex("31 02 30 00"), 116);              // no component has that tag
    expect_message(kPersonalName, hex("31 03 81 01 31"), 69);            // surname missing
    expect_message(kPersonalName, hex("31 06 80 01 30 80 01 31"), 117);  // surname twice
}

// Entry hooks: the after-decode callback sees the value; a failure's text is printed.
struct HookCall {
    int calls = 0;
    int pdu = 0;
    void *value = nullptr;
};
HookCall g_hookCall;
void after_decode(void **valueOut, AsnContext *, int pdu, void *value) {
    ++g_hookCall.calls;
    g_hookCall.pdu = pdu;
    g_hookCall.value = value;
    EXPECT_EQ(*valueOut, value);
}

TEST_F(Decode, EntryHooksCallBackAndPrintFailures) {
    std::string report;
    ctx.traceFile = &report;
    ctx.printHook = gather_print;
    g_hookCall = {};
    ASSERT_EQ(
        asn_set_entry_hooks(&ctx, HOOK_AFTER_DECODE | HOOK_PRINT_FAILURE | HOOK_PRINT_INPUT, nullptr, after_decode), 0);
    ASSERT_EQ(decode(kKeyId, hex("04 01 41")), 0);
    EXPECT_EQ(g_hookCall.calls, 1);
    EXPECT_EQ(g_hookCall.pdu, kKeyId);
    EXPECT_EQ(g_hookCall.value, value);
    EXPECT_NE(report.find("04 01 41"), std::string::npos) << report;  // the input, printed
    release();
    report.clear();
    expect_message(kKeyId, hex("04 05 41"), 45);
    EXPECT_EQ(g_hookCall.calls, 1);  // no callback after a failure
    EXPECT_NE(report.find("ends before the value"), std::string::npos) << report;
    // Tracing forced by the hooks lasts for the call only.
    ASSERT_EQ(asn_set_entry_hooks(&ctx, HOOK_TRACE_DECODE, nullptr, nullptr), 0);
    uint32_t flags = ctx.decodeFlags;
    report.clear();
    ASSERT_EQ(decode(kExtension, hex("30 08 06 03 55 1D 13 04 01 00")), 0);
    EXPECT_EQ(ctx.decodeFlags, flags);
    EXPECT_NE(report.find("extnID"), std::string::npos) << report;  // a trace line per value
    release();
    asn_set_entry_hooks(&ctx, 0, nullptr, nullptr);
}

TEST_F(Decode, NestedDecodeHookOnlyInsideADecode) {
    int pdu = kKeyId;
    Bytes bytes = hex("04 01 41");
    AsnBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
    void *out = nullptr;
    EXPECT_EQ(ber_decode_nested(&ctx, &pdu, nullptr, &in, &out, nullptr, nullptr, 0), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_codec_table.berNestedDecode, ber_decode_nested);
}

TEST_F(Decode, BadPduNumbersAllocateNothing) {
    EXPECT_EQ(decode(0, hex("30 00")), ASN_RC_BAD_PDU);
    EXPECT_EQ(decode(263, hex("30 00")), ASN_RC_BAD_PDU);
}

TEST_F(Decode, DeepConstructedStringStopsAtTheNestingLimit) {
    constexpr int kDepth = 100000;
    Bytes nested;
    nested.reserve(kDepth * 4 + 8);
    for (int i = 0; i < kDepth; ++i) nested.insert(nested.end(), {0x24, 0x80});
    nested.insert(nested.end(), {0x04, 0x01, 0x41});
    for (int i = 0; i < kDepth; ++i) nested.insert(nested.end(), {0x00, 0x00});
    expect_message(kKeyId, nested, MSG_DEPTH_LIMIT);
}

// Segments of a constructed string may nest ten deep, not eleven.
TEST_F(Decode, ConstructedStringsNestTenDeep) {
    for (int depth : {10, 11}) {
        SCOPED_TRACE(depth);
        Bytes nested;
        for (int i = 0; i < depth; ++i) nested.insert(nested.end(), {0x24, 0x80});
        nested.insert(nested.end(), {0x04, 0x01, 0x41});
        for (int i = 0; i < depth; ++i) nested.insert(nested.end(), {0x00, 0x00});
        if (depth == 10) {
            ASSERT_EQ(decode(kKeyId, nested), 0) << ctx.diagText;
            EXPECT_EQ(as<AsnOctets>().length, 1u);
            release();
        } else {
            expect_message(kKeyId, nested, MSG_DEPTH_LIMIT);
        }
    }
}

TEST_F(Decode, TrailingOctetsAreLeftOver) {
    ASSERT_EQ(decode(kKeyId, hex("04 01 41 FF FF")), 0);
    EXPECT_EQ(ctx.consumedLength, 3u);
    EXPECT_EQ(ctx.bytesLeftOver, 2);
    release();
    // When the context asks for it the caller's input record gets the consumed length.
    ctx.inputReportsConsumed = 1;
    Bytes bytes = hex("04 01 41 FF FF");
    AsnBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
    int pdu = kKeyId;
    ASSERT_EQ(asn_decode(&ctx, &pdu, &in, &value), 0);
    EXPECT_EQ(in.length, 3u);
    release();
}

// Identity "decompression" for the compressed-input frame.
int copy_out(AsnContext *, void *destination, uint32_t *size, const void *source, uint32_t sourceSize, void *) {
    if (sourceSize > *size) return -7;
    std::memcpy(destination, source, sourceSize);
    *size = sourceSize;
    return 0;
}

TEST_F(Decode, CompressedInputNeedsItsHooks) {
    asn_set_decode_flags(&ctx, ctx.decodeFlags | 0x40000000);
    // Frame: plain size, packed size, packed octets (here the same octets).
    Bytes frame = hex("03 03 04 01 41 FF");
    EXPECT_EQ(decode(kKeyId, frame), asn_message(251)->returnCode);
    int marker = 0;
    ctx.state->decompressHook = copy_out;
    ctx.state->compressArg = &marker;
    ASSERT_EQ(decode(kKeyId, frame), 0) << ctx.diagText;
    EXPECT_EQ(as<AsnOctets>().length, 1u);
    EXPECT_EQ(as<AsnOctets>().data[0], 'A');
    EXPECT_EQ(ctx.bytesLeftOver, 1);  // the frame's trailing octet
    release();
    expect_message(kKeyId, hex("83 80 80 80 80 01"), 107);  // a size of more than five octets
    ctx.state->decompressHook = nullptr;
    ctx.state->compressArg = nullptr;
}

TEST_F(Decode, CopyGivesNewPointersAndEqualBytes) {
    ASSERT_EQ(decode(kExtensions, hex("30 16 30 08 06 03 55 1D 13 04 01 00 30 0A 06 03 55 1D 0F 01 01 FF 04 00")), 0);
    void *copy = nullptr;
    ASSERT_EQ(asn_copy_pdu(&ctx, kExtensions, value, &copy), 0);
    const Extensions_node *a = as<Extensions_node *>();
    const Extensions_node *b = *static_cast<Extensions_node *const *>(copy);
    int nodes = 0;
    for (; a && b; a = a->next, b = b->next, ++nodes) {
        EXPECT_NE(a, b);
        EXPECT_NE(a->value.extnID.bytes, b->value.extnID.bytes);
        EXPECT_EQ(a->value.extnID.length, b->value.extnID.length);
        EXPECT_EQ(std::memcmp(a->value.extnID.bytes, b->value.extnID.bytes, a->value.extnID.length), 0);
        EXPECT_EQ(a->value.critical, b->value.critical);
        EXPECT_EQ(a->value.extnValue.length, b->value.extnValue.length);
    }
    EXPECT_EQ(nodes, 2);
    EXPECT_EQ(a, b);
    EXPECT_EQ(asn_free_pdu(&ctx, kExtensions, copy), 0);
    release();

    ASSERT_EQ(decode(kExtensions, hex("30 00")), 0);
    copy = nullptr;
    ASSERT_EQ(asn_copy_pdu(&ctx, kExtensions, value, &copy), 0);
    EXPECT_EQ(*static_cast<Extensions_node *const *>(copy), nullptr);
    EXPECT_EQ(asn_free_pdu(&ctx, kExtensions, copy), 0);
    release();
}

TEST_F(Decode, CopyEntryChecksItsArguments) {
    int dummy = 0;
    void *copy = nullptr;
    EXPECT_EQ(asn_copy_pdu(&ctx, 0, &dummy, &copy), ASN_RC_BAD_PDU);
    EXPECT_EQ(asn_copy_pdu(&ctx, -5, &dummy, &copy), ASN_RC_BAD_PDU);
    EXPECT_EQ(asn_copy_pdu(nullptr, kVersion, &dummy, &copy), ASN_RC_BAD_ARGUMENT);
    EXPECT_EQ(asn_copy_pdu(&ctx, kVersion, nullptr, &copy), ASN_RC_BAD_ARGUMENT);
}

TEST_F(Decode, EncodeEntryReportsNoCodecForCer) {
    int version = 2;
    AsnBuffer out{0, nullptr};
    uint32_t flags = ctx.encodeFlags;
    ASSERT_EQ(asn_encode(&ctx, kVersion, &version, &out), 0);
    EXPECT_EQ(out.length, 3u);
    mem_free(&ctx, out.data);
    EXPECT_EQ(ctx.encodeFlags, flags);
    out = {0, nullptr};
    asn_set_rules(&ctx, ASN_CER);
    EXPECT_EQ(asn_encode(&ctx, kVersion, &version, &out), asn_message(MSG_NO_CODEC)->returnCode);
}

TEST_F(Decode, DerClearsRelaxedForTheCallOnly) {
    asn_set_decode_flags(&ctx, ctx.decodeFlags | FLAG_RELAXED_BER);
    expect_message(kVersion, hex("02 02 00 7F"), 96);
    EXPECT_TRUE(ctx.decodeFlags & FLAG_RELAXED_BER);
}

}  // namespace

namespace {

// What the exports log beside a failed call's runtime code: a text of its
// own for every code a decode or an encode names, the general one otherwise.
TEST(FailureTexts, EveryNamedCodeHasItsOwnText) {
    struct Family {
        const char *(*text)(int);
        std::vector<int> named;
    } families[] = {
        {api::decode_failure_text, {2, 4, 5, 9, 10}},
        {api::encode_failure_text, {9, 10, 11, 12, 13, 15, 16, 18}},
    };
    for (const Family &f : families) {
        const std::string general = f.text(99);
        std::vector<std::string> seen;
        for (int code : f.named) {
            std::string text = f.text(code);
            EXPECT_NE(text, general) << code;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), text), 0) << code << ": " << text;
            seen.push_back(text);
        }
    }
}

}  // namespace
