#include "path_judge.h"

#include <optional>

#include "name_constraints.h"
#include "oids.h"
#include "path_verify.h"
#include "rsa_keys.h"

namespace korvan::cert {
namespace {

bool recognised(const ExtensionView &ext) {
    if (ext.oid.size() != 3 || ext.oid[0] != 0x55 || ext.oid[1] != 0x1D) return false;
    switch (ext.oid[2]) {
    case kExtSubjectKeyId:
    case kExtKeyUsage:
    case kExtSubjectAltName:
    case kExtIssuerAltName:
    case kExtBasicConstraints:
    case kExtNameConstraints:
    case kExtCertificatePolicies:  // read for any-policy only: every policy is acceptable
    case kExtAuthorityKeyId:
    case kExtExtKeyUsage:
        return true;
    default:
        return false;
    }
}

struct BasicConstraints {
    bool ca = false;
    std::optional<uint32_t> pathLength;
};

std::optional<BasicConstraints> basic_constraints(const ExtensionView &ext) {
    auto seq = sole_sequence(ext.value);
    if (!seq) return std::nullopt;
    DerReader fields(*seq);
    BasicConstraints bc;
    if (auto ca = fields.next_if(kTagBoolean)) {
        if (ca->contents.size() != 1) return std::nullopt;
        bc.ca = ca->contents[0] != 0;
    }
    if (auto length = fields.next_if(kTagInteger)) {
        if (length->contents.empty() || length->contents.size() > 4 || (length->contents[0] & 0x80))
            return std::nullopt;
        uint32_t v = 0;
        for (uint8_t b : length->contents) v = (v << 8) | b;
        bc.pathLength = v;
    }
    if (!fields.empty()) return std::nullopt;
    return bc;
}

// keyUsage absent, or present with one of the bits of firstOctetMask (bit n is 0x80 >> n);
// nullopt when the extension cannot be read.
std::optional<bool> key_usage_allows(const CertificateView &cert, uint8_t firstOctetMask) {
    const ExtensionView *ext = find_extension(cert, kExtKeyUsage);
    if (!ext) return true;
    DerReader reader(ext->value);
    auto bits = reader.next();
    if (!bits || bits->tag != kTagBitString || bits->contents.empty() || !reader.empty()) return std::nullopt;
    return bits->contents.size() >= 2 && (bits->contents[1] & firstOctetMask) != 0;
}

constexpr uint8_t kKeyUsageDigitalSignature = 0x80, kKeyUsageKeyEncipherment = 0x20, kKeyUsageKeyCertSign = 0x04;

std::optional<bool> may_sign_certificates(const CertificateView &cert) {
    return key_usage_allows(cert, kKeyUsageKeyCertSign);
}

// extendedKeyUsage absent, or present with a purpose that covers a server; nullopt when the
// extension cannot be read.
std::optional<bool> serves_servers(const CertificateView &cert) {
    const ExtensionView *ext = find_extension(cert, kExtExtKeyUsage);
    if (!ext) return true;
    auto list = sole_sequence(ext->value);
    if (!list || list->empty()) return std::nullopt;
    const Bytes serverPurposes[] = {kOidServerAuth, kOidAnyExtendedKeyUsage, kOidNetscapeServerGatedCrypto,
                                    kOidMicrosoftServerGatedCrypto};
    bool found = false;
    DerReader purposes(*list);
    while (!purposes.empty()) {
        auto purpose = purposes.expect(kTagOid);
        if (!purpose) return std::nullopt;
        for (const Bytes &oid : serverPurposes) found = found || same_bytes(purpose->contents, oid);
    }
    return found;
}

// RSA keys of fewer bits are factored for the asking; other kinds of key are left to
// the signature check, which knows only RSA.
constexpr int kSmallestRsaBits = 1024;

int check_key_size(const CertificateView &cert) {
    const auto bits = rsa_modulus_bits(cert.publicKeyInfo);
    return bits && *bits < kSmallestRsaBits ? kPathKeyTooSmall : kPathOk;
}

// The server's own certificate: made for servers, and its key usable for the SSL key
// exchange, which encrypts the pre-master secret to the key or has it sign the server's
// key exchange.
int check_server_purpose(const CertificateView &leaf) {
    const auto purpose = serves_servers(leaf);
    if (!purpose) return kPathCertificateUndecodable;
    if (!*purpose) return kPathNotForServers;
    const auto usage = key_usage_allows(leaf, kKeyUsageDigitalSignature | kKeyUsageKeyEncipherment);
    if (!usage) return kPathCertificateUndecodable;
    return *usage ? kPathOk : kPathKeyUsageNotForServers;
}

// An intermediate whose extended key usage names purposes restricts what it issues to them.
int check_issuer_purpose(const CertificateView &cert) {
    const auto purpose = serves_servers(cert);
    if (!purpose) return kPathCertificateUndecodable;
    return *purpose ? kPathOk : kPathIssuerNotForServers;
}

// Checks of a certificate that signs others; below counts the intermediates under it
// that are not self-issued.
int check_issuer(const CertificateView &cert, int below, bool trustAnchor) {
    const ExtensionView *ext = find_extension(cert, kExtBasicConstraints);
    if (!ext) {
        // A version 1 root carries no extensions and is trusted as it stands.
        if (!(trustAnchor && cert.extensions.empty())) return kPathIssuerNotCa;
    } else {
        auto bc = basic_constraints(*ext);
        if (!bc) return kPathCertificateUndecodable;
        if (!bc->ca) return kPathIssuerNotCa;
        if (bc->pathLength && static_cast<uint32_t>(below) > *bc->pathLength) return kPathTooLong;
    }
    auto usage = may_sign_certificates(cert);
    if (!usage) return kPathCertificateUndecodable;
    return *usage ? kPathOk : kPathIssuerNoKeyCertSign;
}

int check_validity(const CertificateView &cert, int64_t now) {
    if (now < cert.notBefore) return kPathNotYetValid;
    if (now > cert.notAfter) return kPathExpired;
    return kPathOk;
}

int check_critical(const CertificateView &cert) {
    for (const auto &ext : cert.extensions)
        if (ext.critical && !recognised(ext)) return kPathUnknownCriticalExtension;
    return kPathOk;
}

}  // namespace

int judge_path(std::span<const CertificateView> chain, const CertificateView &root, int64_t now) {
    // A trusted root served as the server's own certificate is taken as it stands, as the
    // root of any path is: its self-signature and purposes are the user's choice.
    const bool leafIsRoot = chain.size() == 1 && same_bytes(chain[0].whole, root.whole);
    // The checks of every certificate, from the root down to the leaf.
    if (int rc = check_validity(root, now)) return rc;
    int intermediatesBelow = 0;
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (!same_bytes(chain[i].subject, chain[i].issuer)) ++intermediatesBelow;
    if (int rc = check_issuer(root, intermediatesBelow, true)) return rc;
    for (std::size_t i = chain.size(); i-- > 0;) {
        const CertificateView &cert = chain[i];
        if (int rc = check_validity(cert, now)) return rc;
        if (int rc = check_critical(cert)) return rc;
        if (leafIsRoot) break;
        if (int rc = check_key_size(cert)) return rc;
        if (i == 0) {
            if (int rc = check_server_purpose(cert)) return rc;
            break;
        }
        if (int rc = check_issuer_purpose(cert)) return rc;
        if (!same_bytes(cert.subject, cert.issuer)) --intermediatesBelow;
        if (int rc = check_issuer(cert, intermediatesBelow, false)) return rc;
    }
    return check_name_constraints(chain, root);
}

}  // namespace korvan::cert
