// DER bytes of a decoded Certificate (ASN.1 PDU 136), rebuilt from its fields. A certificate
// that arrived in DER comes back byte for byte, so its signature can be checked again.
#pragma once

#include <optional>

#include "asn_pdu_types.h"
#include "cert_files.h"

namespace korvan::cert {

// nullopt for values that DER cannot carry as decoded (times with offsets or fractions).
std::optional<Blob> encode_certificate(const asnpdu::Certificate &cert);

}  // namespace korvan::cert
