// Certificate files of the test machine: PEM and DER, read as DER bytes.
#ifndef KORVAN_ASN_DECODER_TEST_FILES_H
#define KORVAN_ASN_DECODER_TEST_FILES_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testfiles {

using Bytes = std::vector<unsigned char>;

inline Bytes base64_decode(const std::string &text) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else
            continue;
        acc = acc << 6 | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<unsigned char>(acc >> bits));
        }
    }
    return out;
}

inline std::string read_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every PEM block with the given label ("CERTIFICATE", "X509 CRL").
inline std::vector<Bytes> pem_blocks(const std::string &text, const std::string &label) {
    std::vector<Bytes> blocks;
    std::string begin = "-----BEGIN " + label + "-----";
    std::string end = "-----END " + label + "-----";
    size_t at = 0;
    while ((at = text.find(begin, at)) != std::string::npos) {
        size_t stop = text.find(end, at);
        if (stop == std::string::npos) break;
        blocks.push_back(base64_decode(text.substr(at + begin.size(), stop - at - begin.size())));
        at = stop + end.size();
    }
    return blocks;
}

// The DER bytes of a file: its first PEM block with the label (or the label's
// older "X509 " form), else the file itself.
inline Bytes der_of(const std::filesystem::path &path, const std::string &label) {
    std::string text = read_text(path);
    for (const std::string &l : {label, "X509 " + label}) {
        auto blocks = pem_blocks(text, l);
        if (!blocks.empty()) return blocks.front();
    }
    if (text.find("-----BEGIN") != std::string::npos) return {};
    return Bytes(text.begin(), text.end());
}

}  // namespace testfiles

#endif
