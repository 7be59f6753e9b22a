// Decodes a DER certificate, optionally puts the attributes of every
// multi-valued RDN in reverse order, and prints the number of RDNs reversed
// and the DER encoding in hex: the comparison with OpenSSL reads it.
//   KorvanASN_reencode [--reverse-rdns] file.der
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "KorvanASN.h"
#include "asn_pdu_types.h"

namespace {

using namespace asnpdu;

RelativeDistinguishedName_node *reversed(RelativeDistinguishedName_node *node) {
    RelativeDistinguishedName_node *previous = nullptr;
    while (node) {
        RelativeDistinguishedName_node *next = node->next;
        node->next = previous;
        previous = node;
        node = next;
    }
    return previous;
}

int reverse_rdns(Name &name) {
    int count = 0;
    for (RDNSequence_node *rdn = name.u.rdnSequence; rdn; rdn = rdn->next) {
        if (!rdn->value || !rdn->value->next) continue;
        rdn->value = reversed(rdn->value);
        ++count;
    }
    return count;
}

}  // namespace

int main(int argc, char **argv) {
    bool reverse = argc == 3 && std::strcmp(argv[1], "--reverse-rdns") == 0;
    if (argc != 2 && !reverse) {
        std::fprintf(stderr, "usage: %s [--reverse-rdns] file.der\n", argv[0]);
        return 2;
    }
    std::ifstream file(argv[argc - 1], std::ios::binary);
    std::vector<unsigned char> der((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    BIN in{static_cast<int>(der.size()), der.data()};
    void *value = nullptr;
    if (int rc = KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE)) {
        std::fprintf(stderr, "decode: %d\n", rc);
        return 1;
    }
    auto *cert = static_cast<Certificate *>(value);
    int count = 0;
    if (reverse) count = reverse_rdns(cert->tbsCertificate.issuer) + reverse_rdns(cert->tbsCertificate.subject);
    BIN out{0, nullptr};
    int rc = KVL_ASN_EncodePDU(&out, value, KVL_ASN_PDU_CERTIFICATE);
    if (reverse) {
        reverse_rdns(cert->tbsCertificate.issuer);
        reverse_rdns(cert->tbsCertificate.subject);
    }
    KVL_ASN_FreePDU(value, KVL_ASN_PDU_CERTIFICATE);
    if (rc) {
        std::fprintf(stderr, "encode: %d\n", rc);
        return 1;
    }
    std::printf("%d\n", count);
    for (int i = 0; i < out.len; ++i) std::printf("%02x", out.data[i]);
    std::printf("\n");
    KVL_free(out.data);
    return 0;
}
