// A DER certificate decoded by the ASN.1 library, and names turned into text; both
// released when they go.
#pragma once

#include <memory>

#include "Dravik.h"
#include "KorvanASN.h"
#include "KorvanPKC.h"
#include "asn_pdu_types.h"

class DecodedCertificate {
public:
    explicit DecodedCertificate(const BIN *der) {
        void *value = nullptr;
        if (der && KVL_ASN_DecodePDU(&value, der, KVL_ASN_PDU_CERTIFICATE) == 0)
            certificate_ = static_cast<asnpdu::Certificate *>(value);
    }
    ~DecodedCertificate() { KVL_ASN_FreePDU(certificate_, KVL_ASN_PDU_CERTIFICATE); }
    DecodedCertificate(const DecodedCertificate &) = delete;
    DecodedCertificate &operator=(const DecodedCertificate &) = delete;

    explicit operator bool() const { return certificate_ != nullptr; }
    const asnpdu::Certificate &operator*() const { return *certificate_; }
    // The subject public key as KorvanCSP_v20 takes it: the bit string's whole bytes.
    BIN publicKey() const {
        const AsnBits &bits = certificate_->tbsCertificate.subjectPublicKeyInfo.subjectPublicKey;
        return BIN{static_cast<int>(bits.bitCount / 8), bits.bits};
    }

private:
    asnpdu::Certificate *certificate_ = nullptr;
};

struct DravikFree {
    void operator()(char *text) const { KVL_MemFree(text); }
};
using NameText = std::unique_ptr<char, DravikFree>;

// The name as text, or nullptr when it cannot be turned into text.
inline NameText ExtractName(const asnpdu::Name &name) {
    char *text = nullptr;
    if (KVL_ExtractRDN(0, &name, &text) != 0) {
        KVL_MemFree(text);
        return nullptr;
    }
    return NameText(text);
}
