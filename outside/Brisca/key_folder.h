// The certificates of the key folder: one subfolder each, holding "signCert.der" and "signPri.key".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cert_summary.h"

namespace brisca {

struct CertificateFolder {
    std::string folder;  // full path, no trailing separator
    std::vector<uint8_t> certificate;
    CertificateSummary summary;
};

inline constexpr char kCertificateFile[] = "signCert.der";
inline constexpr char kPrivateKeyFile[] = "signPri.key";

// The subfolders holding a readable certificate and a key file, in name order.
std::vector<CertificateFolder> list_certificate_folders(const std::string &keyFolder);

}  // namespace brisca
