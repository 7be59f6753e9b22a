#include "signature_check.h"

#include <array>
#include <optional>

#include "KorvanCrypto.h"
#include "oids.h"
#include "path_verify.h"
#include "rsa_keys.h"

namespace korvan::cert {
namespace {

// The digest of a signature algorithm that is strong enough; MD5 and SHA-1 are known and
// refused (collisions in both have been made to order), anything else is unknown.
std::optional<int> hash_for(Bytes signatureOid) {
    struct Entry {
        const std::array<uint8_t, 9> &oid;
        int hashId;
    };
    static const Entry kTable[] = {
        {kOidSha224WithRsa, BN_HASH_SHA224},
        {kOidSha256WithRsa, BN_HASH_SHA256},
        {kOidSha384WithRsa, BN_HASH_SHA384},
        {kOidSha512WithRsa, BN_HASH_SHA512},
    };
    for (const auto &entry : kTable)
        if (same_bytes(signatureOid, entry.oid)) return entry.hashId;
    return std::nullopt;
}

bool weak_digest(Bytes signatureOid) {
    return same_bytes(signatureOid, kOidMd5WithRsa) || same_bytes(signatureOid, kOidSha1WithRsa);
}

}  // namespace

int check_signature(const CertificateView &subject, const CertificateView &issuer) {
    if (!same_bytes(subject.signatureOid, subject.innerSignatureOid)) return kPathSignatureInvalid;
    if (weak_digest(subject.signatureOid)) return kPathWeakDigest;
    const auto hashId = hash_for(subject.signatureOid);
    if (!hashId) return kPathUnsupportedAlgorithm;
    PublicKey key = load_public_key(issuer.publicKeyInfo);
    if (!key) return kPathUnsupportedAlgorithm;
    const int rc = BN_PKCS1_V15_Verify(subject.signature.data(), static_cast<int>(subject.signature.size()), *hashId,
                                       subject.tbs.data(), static_cast<int>(subject.tbs.size()), key.get());
    return rc == 0 ? kPathOk : kPathSignatureInvalid;
}

}  // namespace korvan::cert
