// The checks of one whole certification path whose signatures are already verified.
#pragma once

#include <cstdint>
#include <span>

#include "x509_view.h"

namespace korvan::cert {

// chain: the leaf first, then the intermediates upwards; root: the trusted root above them,
// taken as it stands. Validity at `now` (seconds since 1970 UTC) of every certificate, the
// root included; RSA keys of at least 1024 bits below the root; basicConstraints cA, its
// path length and keyCertSign on every issuer; extendedKeyUsage, where present, covering
// servers on the leaf and every intermediate, and the leaf's keyUsage allowing the SSL key
// exchange; any critical extension outside the recognised set refuses the certificate; the
// CAs' name constraints hold for every certificate below each of them (name_constraints.h).
// No policy processing. kPathOk, or the result of the first check that fails.
int judge_path(std::span<const CertificateView> chain, const CertificateView &root, int64_t now);

}  // namespace korvan::cert
