// Every certificate and CRL of the test machine that the library decodes
// encodes back to its own octets through the exported API, and so does a
// copy of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "KorvanASN.h"
#include "asn_pdu_types.h"
#include "../decoder/test_files.h"

namespace {

using testfiles::Bytes;
using testfiles::CorpusFile;

// Files whose encoding is not DER although the decoder takes them; their
// DER encoding differs from the file (checked below, so the list stays true).
const std::map<std::string, const char *> kNotDer = {
    {"ed25519/ed25519-rfc8410.pem",
     "two extensions carry critical FALSE, their DEFAULT value, explicitly; DER leaves it out"},
};

struct Encoded {
    int rc;
    Bytes octets;
};

Encoded encode(const void *value, int pdu) {
    BIN out{0, nullptr};
    int rc = KVL_ASN_EncodePDU(&out, value, pdu);
    Encoded e{rc, {}};
    if (rc == 0) e.octets.assign(out.data, out.data + out.len);
    KVL_free(out.data);
    return e;
}

std::string first_difference(const Bytes &a, const Bytes &b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return "sizes " + std::to_string(a.size()) + "/" + std::to_string(b.size()) + ", first difference at " +
           std::to_string(i);
}

TEST(Reencode, EveryDecodedCertificateAndCrlEncodesToItsOwnOctets) {
    size_t decoded = 0, certificates = 0, pkits = 0;
    for (const CorpusFile &f : testfiles::corpus()) {
        BIN in{static_cast<int>(f.der.size()), const_cast<unsigned char *>(f.der.data())};
        void *value = nullptr;
        if (KVL_ASN_DecodePDU(&value, &in, f.pdu) != 0) continue;
        ++decoded;
        certificates += f.pdu == testfiles::kCertificatePdu;
        pkits += testfiles::contains(f.path, "/PKITS_data/");
        std::string name = testfiles::relative(f.path);
        Encoded again = encode(value, f.pdu);
        EXPECT_EQ(again.rc, 0) << name;
        auto listed = kNotDer.find(name);
        if (listed == kNotDer.end())
            EXPECT_TRUE(again.octets == f.der) << name << ": " << first_difference(again.octets, f.der);
        else
            EXPECT_FALSE(again.octets == f.der) << name << " is listed as not DER but re-encodes to itself";
        void *copy = nullptr;
        ASSERT_EQ(KVL_ASN_CopyPDU(&copy, value, f.pdu), 0) << name;
        Encoded fromCopy = encode(copy, f.pdu);
        EXPECT_EQ(fromCopy.rc, 0) << name;
        EXPECT_TRUE(fromCopy.octets == again.octets) << name << ": the copy encodes differently";
        EXPECT_EQ(KVL_ASN_FreePDU(copy, f.pdu), 0);
        EXPECT_EQ(KVL_ASN_FreePDU(value, f.pdu), 0);
    }
    EXPECT_GT(certificates, 600u);
    EXPECT_GT(pkits, 500u) << "PKITS certificates and CRLs";
    EXPECT_GT(decoded - certificates, 170u) << "CRLs";
}

// A negative serial number (a huge INTEGER, two's complement by its table
// bound) keeps its sign and its octets.
TEST(Reencode, NegativeSerialNumberKeepsItsSign) {
    Bytes der = testfiles::der_of(std::string(testfiles::kVectors) + "/custom/negative_serial.pem", "CERTIFICATE");
    ASSERT_FALSE(der.empty());
    BIN in{static_cast<int>(der.size()), der.data()};
    void *value = nullptr;
    ASSERT_EQ(KVL_ASN_DecodePDU(&value, &in, testfiles::kCertificatePdu), 0);
    const auto *cert = static_cast<const asnpdu::Certificate *>(value);
    const AsnHugeInteger &serial = cert->tbsCertificate.serialNumber;
    ASSERT_GT(serial.length, 0);
    EXPECT_GE(serial.bytes[0], 0x80) << "negative";
    Encoded again = encode(value, testfiles::kCertificatePdu);
    ASSERT_EQ(again.rc, 0);
    EXPECT_TRUE(again.octets == der) << first_difference(again.octets, der);
    // The serial's INTEGER inside the encoding is the same octets.
    Bytes serialTlv = {0x02, static_cast<unsigned char>(serial.length)};
    serialTlv.insert(serialTlv.end(), serial.bytes, serial.bytes + serial.length);
    EXPECT_NE(std::search(again.octets.begin(), again.octets.end(), serialTlv.begin(), serialTlv.end()),
              again.octets.end());
    EXPECT_EQ(KVL_ASN_FreePDU(value, testfiles::kCertificatePdu), 0);
}

std::string hex_of(const unsigned char *data, int n) {
    std::string out;
    char octet[4];
    for (int i = 0; i < n; ++i) {
        std::snprintf(octet, sizeof octet, i ? " %02X" : "%02X", data[i]);
        out += octet;
    }
    return out;
}

// The API's encode on the thread's context and on a caller's context.
TEST(Reencode, ApiEncodeOfAnObjectIdentifierAndItsFailures) {
    AsnOid oid{0, nullptr};
    ASSERT_EQ(KVL_ASN_TextToOID(&oid, "1.2.840.113549"), 0);
    unsigned char dummy = 0;
    BIN out{7, &dummy};
    ASSERT_EQ(KVL_ASN_EncodePDU(&out, &oid, KVL_ASN_PDU_OID), 0);
    EXPECT_EQ(hex_of(out.data, out.len), "06 06 2A 86 48 86 F7 0D");
    KVL_free(out.data);
    EXPECT_EQ(KVL_ASN_EncodePDU(nullptr, &oid, KVL_ASN_PDU_OID), KVL_ASN_ERR_NULL_ARGUMENT);
    EXPECT_EQ(KVL_ASN_EncodePDU(&out, nullptr, KVL_ASN_PDU_OID), KVL_ASN_ERR_NULL_ARGUMENT);
    out = {7, &dummy};
    EXPECT_EQ(KVL_ASN_EncodePDU(&out, &oid, 0), KVL_ASN_ERR_ENCODE);
    EXPECT_EQ(out.len, 0);
    EXPECT_EQ(out.data, nullptr);

    std::vector<unsigned char> storage(static_cast<size_t>(KVL_ASN_GetContextSize()));
    auto *ctx = reinterpret_cast<AsnContext *>(storage.data());
    ASSERT_EQ(KVL_ASN_InitContext(ctx), 0);
    ASSERT_EQ(KVL_ASN_EncodePDUEx(ctx, KVL_ASN_PDU_OID, &oid, &out), 0);
    EXPECT_EQ(hex_of(out.data, out.len), "06 06 2A 86 48 86 F7 0D");
    KVL_free(out.data);
    EXPECT_EQ(KVL_ASN_EncodePDUEx(ctx, 0, &oid, &out), KVL_ASN_ERR_RUNTIME);
    EXPECT_EQ(out.data, nullptr);
    EXPECT_EQ(KVL_ASN_EncodePDUEx(ctx, KVL_ASN_PDU_OID, nullptr, &out), KVL_ASN_ERR_NULL_ARGUMENT);
    EXPECT_EQ(KVL_ASN_TermContext(ctx), 0);
    KVL_ASN_FreeOID(&oid);
}

}  // namespace
