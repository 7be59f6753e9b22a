// Reads the SEED test vectors of RFC 4269 and RFC 4196 as python-cryptography
// ships them (NIST response-file layout).
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace korvan::testing {

using Bytes = std::vector<std::uint8_t>;

struct CipherVector {
    Bytes key, iv, plaintext, ciphertext;
};

inline Bytes FromHex(const std::string &hex) {
    Bytes bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// A relative Unix path reaches the same file under Wine through its Z: drive.
inline std::vector<CipherVector> ReadSeedVectors(const std::string &file) {
    std::ifstream in("/usr/lib/python3/dist-packages/cryptography_vectors/ciphers/SEED/" + file);
    std::vector<CipherVector> vectors;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto eq = line.find(" = ");
        if (eq == std::string::npos) continue;
        const std::string name = line.substr(0, eq), value = line.substr(eq + 3);
        if (name == "COUNT") vectors.emplace_back();
        if (vectors.empty()) continue;
        if (name == "KEY") vectors.back().key = FromHex(value);
        if (name == "IV") vectors.back().iv = FromHex(value);
        if (name == "PLAINTEXT") vectors.back().plaintext = FromHex(value);
        if (name == "CIPHERTEXT") vectors.back().ciphertext = FromHex(value);
    }
    return vectors;
}

}  // namespace korvan::testing
