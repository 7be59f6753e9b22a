// The search for a certification path: from the leaf up through the intermediates of the
// verify file to the trusted root, every candidate issuer tried, depth first, until a path
// passes the judge or none is left.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "x509_view.h"

namespace korvan::cert {

// What one search may spend, so that a verify file full of CAs of one name cannot hold up
// a handshake: signatures verified (each pair of certificates once), and candidate paths
// ended, judged or left without an issuer. Past either, the search stops.
inline constexpr int kMaxSignatureChecks = 32;
inline constexpr int kMaxPathsTried = 32;

struct PathSearchResult {
    int result = 0;  // kPathOk, or the reason of the path that came furthest
    int signatureChecks = 0;
    int pathsTried = 0;
};

// A whole path, the leaf first and the intermediates upwards, the root above the last:
// kPathOk or the reason it fails.
using PathJudge = std::function<int(std::span<const CertificateView> chain)>;

// At each step the candidates are the trusted root, which ends the path, then every
// intermediate bearing the issuer's name that is not on the path yet; one is taken when its
// key verifies the signature. Intermediates whose subject key identifier matches the
// authority key identifier come first, then those without one to compare, then the rest;
// within each, those valid at `now` first, then the file's order. A path holds at most
// kMaxPathCertificates below the root. A leaf that is the root itself is judged as it stands.
PathSearchResult search_path(const CertificateView &leaf, std::span<const CertificateView> intermediates,
                             const CertificateView &root, int64_t now, const PathJudge &judge);

}  // namespace korvan::cert
