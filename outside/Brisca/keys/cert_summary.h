// What the certificate dialogs show of a DER certificate, as UTF-8 texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace brisca {

struct CertificateSummary {
    std::string subject, issuer;      // RFC 4514 names
    std::string commonName;           // the subject's most specific CN, or the whole subject without one
    std::string issuerCommonName;     // the same for the issuer
    std::string notBefore, notAfter;  // "YYYY-MM-DD HH:MM:SS" UTC
    int64_t notAfterSeconds = 0;      // seconds since 1970 UTC
    std::string serial;               // hexadecimal, upper case, without leading zero pairs
    std::string sha1, sha256;         // fingerprints: upper-case hex pairs joined by ":"
};

std::optional<CertificateSummary> summarize_certificate(std::span<const uint8_t> der);

// Seconds since 1970 UTC as "YYYY-MM-DD HH:MM:SS".
std::string utc_text(int64_t seconds);

}  // namespace brisca
