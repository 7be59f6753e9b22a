#include "path_verify.h"

#include <algorithm>

#include "path_judge.h"
#include "x509_view.h"

namespace korvan::cert {

PathSearchResult search_and_judge_path(Bytes leafDer, const std::vector<Blob> &intermediateDers, Bytes rootDer,
                                       int64_t now) {
    auto leaf = parse_certificate(leafDer);
    if (!leaf) return {kPathCertificateUndecodable};
    auto root = parse_certificate(rootDer);
    if (!root) return {kPathRootUnreadable};
    // Each certificate once, so that a copy is not tried again as a candidate of its own.
    std::vector<CertificateView> intermediates;
    for (const auto &der : intermediateDers) {
        auto cert = parse_certificate(der);
        if (!cert || std::ranges::any_of(intermediates,
                                         [&](const CertificateView &c) { return same_bytes(c.whole, cert->whole); }))
            continue;
        intermediates.push_back(std::move(*cert));
    }
    return search_path(*leaf, intermediates, *root, now,
                       [&](std::span<const CertificateView> chain) { return judge_path(chain, *root, now); });
}

int verify_path(Bytes leafDer, const std::vector<Blob> &intermediateDers, Bytes rootDer, int64_t now) {
    return search_and_judge_path(leafDer, intermediateDers, rootDer, now).result;
}

}  // namespace korvan::cert
