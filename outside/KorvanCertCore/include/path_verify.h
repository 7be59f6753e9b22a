// Certification path verification: leaf, intermediates, one trusted root.
#pragma once

#include <cstdint>
#include <vector>

#include "cert_files.h"
#include "path_search.h"

namespace korvan::cert {

// Results of a path check; texts for each live with the error-text service.
enum PathResult : int {
    kPathOk = 0,
    kPathBadArgument = 3001,
    kPathRootUnreadable = 3002,
    kPathVerifyFileUnreadable = 3003,
    kPathCertificateUndecodable = 3004,
    kPathIssuerNotFound = 3005,
    kPathSignatureInvalid = 3006,
    kPathNotYetValid = 3007,
    kPathExpired = 3008,
    kPathIssuerNotCa = 3009,
    kPathIssuerNoKeyCertSign = 3010,
    kPathUnknownCriticalExtension = 3011,
    kPathTooLong = 3012,
    kPathUnsupportedAlgorithm = 3013,
    kPathWeakDigest = 3014,
    kPathKeyTooSmall = 3015,
    kPathNotForServers = 3016,
    kPathKeyUsageNotForServers = 3017,
    kPathIssuerNotForServers = 3018,
    kPathNameOutsideConstraints = 3020,
    kPathNameConstraintUnprocessable = 3021,
};

inline constexpr int kMaxPathCertificates = 8;  // leaf and intermediates, the root not counted

// A path from leaf through the intermediates to root that passes every check: each
// signature made by the next certificate's key (signature_check.h) and the checks of the
// whole path (path_judge.h). The path is searched among every intermediate that may have
// issued each certificate, within the budgets of path_search.h; when none passes, the
// result is the reason of the path that came furthest.
PathSearchResult search_and_judge_path(Bytes leaf, const std::vector<Blob> &intermediates, Bytes root, int64_t now);
// Its result alone.
int verify_path(Bytes leaf, const std::vector<Blob> &intermediates, Bytes root, int64_t now);

}  // namespace korvan::cert
