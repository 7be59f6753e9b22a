// Decodes certificate and CRL files through the library's exports and
// prints, one JSON line per file, what a caller reads from the records: the
// result code and the fields the independent decoders are compared on.
// Usage: cert_dump <136|146> <file>...   (PEM or DER files)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "KorvanASN.h"
#include "asn_pdu_types.h"
#include "test_files.h"

using namespace asnpdu;

namespace {

std::string hex(const unsigned char *p, size_t n) {
    static const char *digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return "\"" + s + "\"";
}

std::string oid_text(const AsnOid &oid) {
    char *text = nullptr;
    if (KVL_ASN_OIDToText(&text, &oid) != 0) return "null";
    std::string s = "\"" + std::string(text) + "\"";
    KVL_free(text);
    return s;
}

std::string json_string(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string name_json(const Name &name) {
    std::string s = "[";
    for (const RDNSequence_node *rdn = name.choice == 1 ? name.u.rdnSequence : nullptr; rdn; rdn = rdn->next) {
        s += "[";
        for (const RelativeDistinguishedName_node *atv = rdn->value; atv; atv = atv->next) {
            s += "[" + oid_text(atv->value.type) + "," + hex(atv->value.value.encoding, atv->value.value.length) + "]";
            if (atv->next) s += ",";
        }
        s += "]";
        if (rdn->next) s += ",";
    }
    return s + "]";
}

std::string time_json(const Time &t) {
    int64_t seconds = t.choice == 1 ? KVL_ASN_UTCTimeToTime(&t.u.utcTime) : KVL_ASN_GenTimeToTime(&t.u.generalTime);
    return "[" + std::to_string(t.choice) + "," + std::to_string(seconds) + "]";
}

std::string extensions_json(const Extensions_node *node) {
    std::string s = "[";
    for (; node; node = node->next) {
        const Extension &e = node->value;
        s += "[" + oid_text(e.extnID) + "," + (e.critical ? "true" : "false") + "," + std::to_string(e.present) + "," +
             hex(e.extnValue.data, e.extnValue.length) + "]";
        if (node->next) s += ",";
    }
    return s + "]";
}

std::string certificate_json(const Certificate &c) {
    const TBSCertificate &t = c.tbsCertificate;
    const SubjectPublicKeyInfo &k = t.subjectPublicKeyInfo;
    std::string s;
    s += ",\"present\":" + std::to_string(t.present);
    s += ",\"version\":" + std::to_string(t.version);
    s += ",\"serial\":" + hex(t.serialNumber.bytes, t.serialNumber.length);
    s += ",\"signature\":" + oid_text(t.signature.algorithm);
    s += ",\"issuer\":" + name_json(t.issuer);
    s += ",\"subject\":" + name_json(t.subject);
    s += ",\"notBefore\":" + time_json(t.validity.notBefore);
    s += ",\"notAfter\":" + time_json(t.validity.notAfter);
    s += ",\"keyAlgorithm\":" + oid_text(k.algorithm.algorithm);
    s += ",\"keyParameters\":" + hex(k.algorithm.parameters.encoding, k.algorithm.parameters.length);
    s += ",\"keyBits\":" + std::to_string(k.subjectPublicKey.bitCount);
    s += ",\"key\":" + hex(k.subjectPublicKey.bits, k.subjectPublicKey.bitCount / 8);
    s += ",\"extensions\":" + extensions_json(t.extensions);
    s += ",\"signatureBits\":" + std::to_string(c.signature.bitCount);
    return s;
}

std::string crl_json(const CertificateList &c) {
    const TBSCertList &t = c.tbsCertList;
    size_t revoked = 0;
    for (auto *n = t.revokedCertificates; n; n = n->next) ++revoked;
    std::string s;
    s += ",\"present\":" + std::to_string(t.present);
    s += ",\"issuer\":" + name_json(t.issuer);
    s += ",\"thisUpdate\":" + time_json(t.thisUpdate);
    s += ",\"revoked\":" + std::to_string(revoked);
    s += ",\"extensions\":" + extensions_json(t.crlExtensions);
    return s;
}

// With KORVAN_ASN_LOG set the library's log lines go to stderr.
void log_to_stderr(const char *message, int code, const char *detail, const char *, int) {
    std::fprintf(stderr, "%s %d %s\n", message, code, detail ? detail : "");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <136|146> <file>...\n", argv[0]);
        return 2;
    }
    if (std::getenv("KORVAN_ASN_LOG")) KVL_SetLogHook(log_to_stderr);
    int pdu = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        testfiles::Bytes der = testfiles::der_of(argv[i], pdu == 146 ? "X509 CRL" : "CERTIFICATE");
        BIN in{static_cast<int>(der.size()), der.data()};
        void *value = nullptr;
        int rc = KVL_ASN_DecodePDU(&value, &in, pdu);
        std::string line = "{\"file\":" + json_string(argv[i]) + ",\"rc\":" + std::to_string(rc);
        if (rc == 0)
            line += pdu == 146 ? crl_json(*static_cast<CertificateList *>(value))
                               : certificate_json(*static_cast<Certificate *>(value));
        std::printf("%s}\n", line.c_str());
        KVL_ASN_FreePDU(value, pdu);
    }
    return 0;
}
