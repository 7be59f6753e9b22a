// Traced decodes and encodes of a certificate's extensions: one record per
// value, compared line by line; a backwards (DER) encode prints its records
// in the order of the finished encoding, the same as the decode's.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../schema_builder.h"
#include "../test_support.h"
#include "asn_free.h"
#include "asn_pdu_types.h"
#include "asn_trace.h"
#include "entries.h"

namespace {

using asntest::Bytes;
using asntest::hex;

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A certificate's signed part: version 3, serial 5, ecdsa-with-SHA256, issuer
// and subject CN=Test, a year's validity, an EC key on P-256 and two
// extensions: basicConstraints (critical, cA) and keyUsage.
const char kEncoding[] =
    "30 81 94 A0 03 02 01 02 02 01 05 30 0A 06 08 2A 86 48 CE 3D 04 03 02"
    " 30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 54 65 73 74"
    " 30 1E 17 0D 32 35 30 31 30 31 30 30 30 30 30 30 5A 17 0D 32 36 30 31 30 31 30 30 30 30 30 30 5A"
    " 30 0F 31 0D 30 0B 06 03 55 04 03 0C 04 54 65 73 74"
    " 30 1A 30 13 06 07 2A 86 48 CE 3D 02 01 06 08 2A 86 48 CE 3D 03 01 07 03 03 00 0A 0B"
    " A3 20 30 1E 30 0F 06 03 55 1D 13 01 01 FF 04 05 30 03 01 01 FF 30 0B 06 03 55 1D 0F 04 04 03 02 05 A0";

// One line per value: depth, name (or element number), tags with their
// lengths, type and the value shown. A CHOICE (the names) leaves its line
// to the alternative.
const char *const kDerTrace[] = {
    "UNIVERSAL 16 length 148 constructed: TBSCertificate",
    "  version CONTEXT 0 length 3, UNIVERSAL 2 length 1: INTEGER = 2",
    "  serialNumber UNIVERSAL 2 length 1: CertificateSerialNumber = 5",
    "  signature UNIVERSAL 16 length 10 constructed: AlgorithmIdentifier",
    "    algorithm UNIVERSAL 6 length 8: OBJECT IDENTIFIER = { 1 2 840 10045 4 3 2 }",
    "  rdnSequence UNIVERSAL 16 length 15 constructed: RDNSequence",
    "    [1] UNIVERSAL 17 length 13 constructed: RelativeDistinguishedName",
    "      [1] UNIVERSAL 16 length 11 constructed: AttributeTypeAndValue",
    "        type UNIVERSAL 6 length 3: AttributeType = { 2 5 4 3 }",
    "        value UNIVERSAL 12 length 4: AttributeValue = 0x54657374",
    "  validity UNIVERSAL 16 length 30 constructed: Validity",
    "    utcTime UNIVERSAL 23 length 13: UTCTime = \"250101000000Z\"",
    "    utcTime UNIVERSAL 23 length 13: UTCTime = \"260101000000Z\"",
    "  rdnSequence UNIVERSAL 16 length 15 constructed: RDNSequence",
    "    [1] UNIVERSAL 17 length 13 constructed: RelativeDistinguishedName",
    "      [1] UNIVERSAL 16 length 11 constructed: AttributeTypeAndValue",
    "        type UNIVERSAL 6 length 3: AttributeType = { 2 5 4 3 }",
    "        value UNIVERSAL 12 length 4: AttributeValue = 0x54657374",
    "  subjectPublicKeyInfo UNIVERSAL 16 length 26 constructed: SubjectPublicKeyInfo",
    "    algorithm UNIVERSAL 16 length 19 constructed: AlgorithmIdentifier",
    "      algorithm UNIVERSAL 6 length 7: OBJECT IDENTIFIER = { 1 2 840 10045 2 1 }",
    "      parameters UNIVERSAL 6 length 8: open type = 0x2A8648CE3D030107",
    "    subjectPublicKey UNIVERSAL 3 length 3: BIT STRING = 0x0A0B",
    "  extensions CONTEXT 3 length 32, UNIVERSAL 16 length 30 constructed: SEQUENCE OF",
    "    [1] UNIVERSAL 16 length 15 constructed: Extension",
    "      extnID UNIVERSAL 6 length 3: OBJECT IDENTIFIER = { 2 5 29 19 }",
    "      critical UNIVERSAL 1 length 1: BOOLEAN = TRUE",
    "      extnValue UNIVERSAL 4 length 5: OCTET STRING = 0x30030101FF",
    "    [2] UNIVERSAL 16 length 11 constructed: Extension",
    "      extnID UNIVERSAL 6 length 3: OBJECT IDENTIFIER = { 2 5 29 15 }",
    "      extnValue UNIVERSAL 4 length 4: OCTET STRING = 0x030205A0",
};

class TracedCodecs : public PrintingContext {
protected:
    void SetUp() override {
        PrintingContext::SetUp();
        ctx.state->checkHook = accept_every_value;
        pdu = pdu_named("TBSCertificate");
    }
    void TearDown() override {
        if (value) { EXPECT_EQ(asn_free_pdu(&ctx, pdu, value), 0); }
        PrintingContext::TearDown();
    }
    void decode(bool traced) {
        Bytes bytes = hex(kEncoding);
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), bytes.data()};
        uint32_t flags = ctx.decodeFlags;
        if (traced) asn_set_decode_flags(&ctx, flags | 0x2);
        int number = pdu;
        ASSERT_EQ(asn_decode(&ctx, &number, &in, &value), 0) << ctx.diagText;
        asn_set_decode_flags(&ctx, flags);
    }
    Bytes encode(uint32_t extraFlags) {
        uint32_t flags = ctx.encodeFlags;
        asn_set_encode_flags(&ctx, flags | 0x2 | extraFlags);
        AsnBuffer out{0, nullptr};
        int rc = asn_encode(&ctx, pdu, value, &out);
        asn_set_encode_flags(&ctx, flags);
        EXPECT_EQ(rc, 0) << ctx.diagText;
        Bytes octets(out.data, out.data + out.length);
        if (out.data) mem_free(&ctx, out.data);
        return octets;
    }
    static std::vector<std::string> expected(const char *const *first, size_t count) { return {first, first + count}; }

    int pdu = 0;
    void *value = nullptr;
};

TEST_F(TracedCodecs, ADecodeTracesEveryValueInTheOrderOfTheInput) {
    decode(true);
    EXPECT_EQ(lines(printed), expected(kDerTrace, std::size(kDerTrace))) << printed;
    EXPECT_EQ(ctx.trace.queue, nullptr);
    EXPECT_EQ(ctx.trace.record, nullptr);  // the trace ended with the call
    EXPECT_EQ(ctx.modeBits & MODE_TRACE_ACTIVE, 0u);
}

TEST_F(TracedCodecs, ADerEncodeTracesInTheOrderOfItsEncoding) {
    decode(false);
    ASSERT_TRUE(printed.empty()) << printed;
    EXPECT_EQ(encode(0), hex(kEncoding));
    EXPECT_EQ(lines(printed), expected(kDerTrace, std::size(kDerTrace))) << printed;
    EXPECT_EQ(ctx.trace.record, nullptr);
}

TEST_F(TracedCodecs, AForwardsEncodeTracesAConstructedValueBeforeItsComponents) {
    decode(false);
    asn_set_rules(&ctx, ASN_BER);
    Bytes octets = encode(0x20);     // indefinite lengths: filled forwards
    ASSERT_EQ(octets.size(), 182u);  // 31 more: each constructed level 80 ... 00 00
    EXPECT_EQ(octets[1], 0x80);
    // The same records in the same order; the constructed levels are open.
    std::vector<std::string> forwards;
    for (const char *line : kDerTrace) {
        std::string open =
            std::regex_replace(line, std::regex("length [0-9]+ constructed"), "indefinite length constructed");
        forwards.push_back(
            std::regex_replace(open, std::regex("(CONTEXT [0-9]+) length [0-9]+,"), "$1 indefinite length,"));
    }
    EXPECT_EQ(lines(printed), forwards) << printed;
    EXPECT_EQ(ctx.trace.queue, nullptr);
}

TEST_F(TracedCodecs, AFailedEncodePrintsTheRecordsOfWhatItWroteAndKeepsNothing) {
    decode(false);
    // The subject's attribute value without octets: written last to first,
    // the encode fails there after the key and the extensions.
    auto &tbs = *static_cast<asnpdu::TBSCertificate *>(value);
    asnpdu::AttributeTypeAndValue &atv = tbs.subject.u.rdnSequence->value->value;
    uint32_t length = atv.value.length;
    atv.value.length = 0;
    asn_set_encode_flags(&ctx, ctx.encodeFlags | 0x2);
    AsnBuffer out{0, nullptr};
    EXPECT_EQ(asn_encode(&ctx, pdu, value, &out), asn_message(82)->returnCode);
    atv.value.length = length;
    EXPECT_EQ(out.length, 0u);
    std::vector<std::string> all = expected(kDerTrace, std::size(kDerTrace));
    auto key = std::find(all.begin(), all.end(),
                         "  subjectPublicKeyInfo UNIVERSAL 16 length 26 constructed: SubjectPublicKeyInfo");
    ASSERT_NE(key, all.end());
    // The message (report mode comes with the trace), then the records.
    std::vector<std::string> got = lines(printed);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].substr(0, 6), "E0082:") << printed;
    EXPECT_EQ(std::vector<std::string>(got.begin() + 1, got.end()), std::vector<std::string>(key, all.end()))
        << printed;
    EXPECT_EQ(ctx.trace.queue, nullptr);
    EXPECT_EQ(ctx.trace.record, nullptr);
}

}  // namespace
