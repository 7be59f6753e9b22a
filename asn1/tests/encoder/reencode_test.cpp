// Every certificate and CRL of the test machine that the library decodes
// encodes back to its own octets through the exported API, and so does a
// copy of it.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "KorvanASN.h"
#include "asn_pdu_types.h"
#include "test_files.h"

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

}  // namespace
