// Readers for the published test-vector files (NIST .rsp and the "Key = value" text
// form) that the tests load at run time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace korvan::test {

using Bytes = std::vector<uint8_t>;

inline std::string VectorRoot() {
    const char *root = std::getenv("KORVAN_CRYPTO_VECTORS");
    return root && *root ? root : "/usr/lib/python3/dist-packages/cryptography_vectors";
}

inline Bytes Hex(const std::string &text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

inline std::string ToHex(const uint8_t *p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string ToHex(const Bytes &b) {
    return ToHex(b.data(), b.size());
}

// One record: the "name = value" lines between blank lines, plus the [section] it is in.
struct VectorRecord {
    std::string section;
    std::map<std::string, std::string> fields;
    size_t line = 0;

    bool Has(const std::string &k) const { return fields.count(k) != 0; }
    const std::string &Text(const std::string &k) const { return fields.at(k); }
    Bytes Data(const std::string &k) const { return Hex(fields.at(k)); }
    long Number(const std::string &k) const { return std::stol(fields.at(k)); }
};

inline std::string Trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    size_t e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads a vector file; an empty result means the file is missing.
inline std::vector<VectorRecord> ReadVectorFile(const std::string &path) {
    std::ifstream in(path);
    std::vector<VectorRecord> records;
    std::string section, line;
    VectorRecord current;
    size_t number = 0;
    auto flush = [&] {
        if (!current.fields.empty()) records.push_back(current);
        current = VectorRecord{};
    };
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty()) {
            flush();
            continue;
        }
        if (line[0] == '#') continue;
        if (line[0] == '[') {
            flush();
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (current.fields.empty()) {
            current.section = section;
            current.line = number;
        }
        current.fields[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    flush();
    return records;
}

// A file of the published vector collection, by its path inside the collection.
inline std::vector<VectorRecord> ReadPublished(const std::string &relative) {
    return ReadVectorFile(VectorRoot() + "/" + relative);
}

}  // namespace korvan::test
