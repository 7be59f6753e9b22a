// The certificates that make_certs.sh makes at build time (HEXMIRE_CERT_DIR), and the
// details that the certificate library reads out of them.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KorvanPKC.h"

namespace hexmire::testing {

using Blob = std::vector<uint8_t>;

inline Blob certificate(const std::string &name) {
    std::ifstream in(std::string(HEXMIRE_CERT_DIR) + "/" + name + ".der", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline KVL_CERT_INFO certificate_info(const Blob &der) {
    KVL_CERT_INFO info;
    KVL_ExtractCertInfo(0, 0, der.data(), static_cast<int>(der.size()), 1, &info);
    return info;
}

}  // namespace hexmire::testing
