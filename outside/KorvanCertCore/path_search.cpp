#include "path_search.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "oids.h"
#include "path_verify.h"
#include "signature_check.h"

namespace korvan::cert {
namespace {

constexpr uint8_t kTagKeyIdentifier = 0x80;  // [0] IMPLICIT OCTET STRING of AuthorityKeyIdentifier

std::optional<Bytes> authority_key_id(const CertificateView &cert) {
    const ExtensionView *ext = find_extension(cert, kExtAuthorityKeyId);
    if (!ext) return std::nullopt;
    auto fields = sole_sequence(ext->value);
    if (!fields) return std::nullopt;
    auto id = DerReader(*fields).next_if(kTagKeyIdentifier);
    if (!id) return std::nullopt;
    return id->contents;
}

std::optional<Bytes> subject_key_id(const CertificateView &cert) {
    const ExtensionView *ext = find_extension(cert, kExtSubjectKeyId);
    if (!ext) return std::nullopt;
    DerReader reader(ext->value);
    auto id = reader.expect(kTagOctetString);
    if (!id || !reader.empty()) return std::nullopt;
    return id->contents;
}

// Lower ranks are tried first; see search_path.
// wanted: the child's authority key identifier.
int preference(const std::optional<Bytes> &wanted, const CertificateView &candidate, int64_t now) {
    const auto offered = subject_key_id(candidate);
    const int keyRank = !wanted || !offered ? 1 : same_bytes(*wanted, *offered) ? 0 : 2;
    const bool validNow = candidate.notBefore <= now && now <= candidate.notAfter;
    return keyRank * 2 + (validNow ? 0 : 1);
}

// A path that failed, and how far it came. A path judged whole has reached the root and
// beats every path that found no issuer on the way; of those, the longer beats the shorter,
// as it failed closer to the root. Of two that came as far, the one tried first stands: the
// preferred one where their candidates differ in preference (search_path).
struct FailedPath {
    bool judged = false;
    std::size_t length = 0;  // certificates below the root
    int result = kPathIssuerNotFound;

    bool further_than(const FailedPath &other) const {
        if (judged != other.judged) return judged;
        return !judged && length > other.length;
    }
};

class PathSearch {
public:
    PathSearch(std::span<const CertificateView> intermediates, const CertificateView &root, int64_t now,
               const PathJudge &judge)
        : intermediates_(intermediates), root_(root), now_(now), judge_(judge) {}

    PathSearchResult run(const CertificateView &leaf) {
        path_.push_back(&leaf);
        const bool passed = same_bytes(leaf.whole, root_.whole) ? judged_ok() : extend();
        // A budget spent before any path ended leaves the leaf without an issuer.
        const int result = passed ? kPathOk : furthest_ ? furthest_->result : kPathIssuerNotFound;
        return {result, signatureChecks_, pathsTried_};
    }

private:
    // True when a path through path_ passes; false when none does or the budget is spent.
    bool extend() {
        const CertificateView &child = *path_.back();
        // Whether any candidate bears the issuer's name, whether one's key verified the
        // signature, and why the first that did not failed.
        bool named = false, found = false;
        int signatureFailure = kPathOk;
        if (same_bytes(child.issuer, root_.subject)) {
            named = true;
            const auto rc = signature(child, root_);
            if (!rc) return false;
            if (*rc == kPathOk) {
                if (judged_ok()) return true;
                if (spent_) return false;
                found = true;
            } else {
                signatureFailure = *rc;
            }
        }
        if (path_.size() >= static_cast<std::size_t>(kMaxPathCertificates)) {
            if (!found) ended({false, path_.size(), kPathTooLong});
            return false;
        }
        for (const CertificateView *candidate : candidates(child)) {
            named = true;
            const auto rc = signature(child, *candidate);
            if (!rc) return false;
            if (*rc != kPathOk) {
                if (signatureFailure == kPathOk) signatureFailure = *rc;
                continue;
            }
            found = true;
            path_.push_back(candidate);
            const bool passed = extend();
            path_.pop_back();
            if (passed) return true;
            if (spent_) return false;
        }
        if (!found) ended({false, path_.size(), named ? signatureFailure : kPathIssuerNotFound});
        return false;
    }

    // The intermediates that may have issued child, in the order they are tried.
    std::vector<const CertificateView *> candidates(const CertificateView &child) const {
        std::vector<std::pair<int, const CertificateView *>> ranked;
        const auto wanted = authority_key_id(child);
        for (const CertificateView &cert : intermediates_)
            if (same_bytes(child.issuer, cert.subject) && !on_path(cert))
                ranked.emplace_back(preference(wanted, cert, now_), &cert);
        std::ranges::stable_sort(ranked, {}, &std::pair<int, const CertificateView *>::first);
        std::vector<const CertificateView *> ordered;
        for (const auto &entry : ranked) ordered.push_back(entry.second);
        return ordered;
    }

    // No certificate twice in a path, nor the root's own bytes below it.
    bool on_path(const CertificateView &cert) const {
        if (same_bytes(cert.whole, root_.whole)) return true;
        return std::ranges::any_of(path_, [&](const CertificateView *c) { return same_bytes(c->whole, cert.whole); });
    }

    // check_signature, each pair once; nullopt when it would pass the budget.
    std::optional<int> signature(const CertificateView &child, const CertificateView &issuer) {
        const auto pair = std::pair{&child, &issuer};
        if (const auto known = signatures_.find(pair); known != signatures_.end()) return known->second;
        if (signatureChecks_ >= kMaxSignatureChecks) {
            spent_ = true;
            return std::nullopt;
        }
        ++signatureChecks_;
        return signatures_.emplace(pair, check_signature(child, issuer)).first->second;
    }

    // Judges path_, which has reached the root.
    bool judged_ok() {
        std::vector<CertificateView> chain;
        chain.reserve(path_.size());
        for (const CertificateView *cert : path_) chain.push_back(*cert);
        const int rc = judge_(chain);
        if (rc != kPathOk) {
            ended({true, path_.size(), rc});
            return false;
        }
        ++pathsTried_;
        return true;
    }

    void ended(const FailedPath &path) {
        if (!furthest_ || path.further_than(*furthest_)) furthest_ = path;
        if (++pathsTried_ >= kMaxPathsTried) spent_ = true;
    }

    std::span<const CertificateView> intermediates_;
    const CertificateView &root_;
    const int64_t now_;
    const PathJudge &judge_;

    std::vector<const CertificateView *> path_;  // the leaf first
    std::map<std::pair<const CertificateView *, const CertificateView *>, int> signatures_;
    int signatureChecks_ = 0, pathsTried_ = 0;
    bool spent_ = false;
    std::optional<FailedPath> furthest_;
};

}  // namespace

PathSearchResult search_path(const CertificateView &leaf, std::span<const CertificateView> intermediates,
                             const CertificateView &root, int64_t now, const PathJudge &judge) {
    return PathSearch(intermediates, root, now, judge).run(leaf);
}

}  // namespace korvan::cert
