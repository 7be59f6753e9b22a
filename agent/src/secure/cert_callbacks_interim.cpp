// Stand-ins for the certificate services until their real versions join: any server
// certificate is accepted, no client certificate is offered, and the pre-master
// secret is encrypted under the server certificate's key for real.
#include <memory>

#include "KorvanASN.h"
#include "KorvanCSP.h"
#include "asn_pdu_types.h"
#include "cert_callbacks.h"

namespace {

struct CertificateFree {
    void operator()(asnpdu::Certificate* cert) const { KVL_ASN_FreePDU(cert, KVL_ASN_PDU_CERTIFICATE); }
};
using DecodedCertificate = std::unique_ptr<asnpdu::Certificate, CertificateFree>;

DecodedCertificate Decode(BIN* der) {
    void* value = nullptr;
    if (der == nullptr || KVL_ASN_DecodePDU(&value, der, KVL_ASN_PDU_CERTIFICATE) != 0) return nullptr;
    return DecodedCertificate(static_cast<asnpdu::Certificate*>(value));
}

// The subject public key bits (an RSAPublicKey encoding) of a decoded certificate.
BIN PublicKeyOf(const asnpdu::Certificate& cert) {
    const auto& bits = cert.tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
    return BIN{static_cast<int>(bits.bitCount / 8), bits.bits};
}

}  // namespace

int verify_cert(unsigned char, BLIST*) { return 0; }

int user_cert_callback(unsigned char*, BLIST*, BLIST*) { return -1; }

int compute_signature(BIN*, int, BIN*) { return -1; }

int verify_signature(BIN* signature, int, BIN* digest, unsigned char, BIN* peerCert) {
    DecodedCertificate cert = Decode(peerCert);
    if (!cert) return -1;
    BIN key = PublicKeyOf(*cert);
    return KVL_CSP_VerifySignature(signature, digest, &key, KVL_CSP_RAW_SIGNATURE, 0) == 0 ? 0 : -1;
}

int public_encrypt(BIN* out, int, BIN* preMaster, unsigned char, BIN* peerCert) {
    DecodedCertificate cert = Decode(peerCert);
    if (!cert) return -1;
    BIN key = PublicKeyOf(*cert);
    return KVL_CSP_PublicEncrypt(out, preMaster, &key, KVL_CSP_PKCS1_ENCRYPTION, 0) == 0 ? 0 : -1;
}
