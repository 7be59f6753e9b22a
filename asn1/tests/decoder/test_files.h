// Certificate files of the test machine: PEM and DER, read as DER bytes.
#ifndef KORVAN_ASN_DECODER_TEST_FILES_H
#define KORVAN_ASN_DECODER_TEST_FILES_H

#include <algorithm>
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

inline bool contains(const std::string &text, const char *what) {
    return text.find(what) != std::string::npos;
}

// The certificates and CRLs of the test machine: Debian's Mozilla roots and
// python3-cryptography-vectors' x509 folder (PKITS included).
inline const char *const kMozilla = "/usr/share/ca-certificates/mozilla";
inline const char *const kVectors = "/usr/lib/python3/dist-packages/cryptography_vectors/x509";
constexpr int kCertificatePdu = 136;
constexpr int kCertificateListPdu = 146;

struct CorpusFile {
    std::string path;
    int pdu;
    Bytes der;
};

// The same corpus as the comparison with the independent decoders.
inline const std::vector<CorpusFile> &corpus() {
    namespace fs = std::filesystem;
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> out;
        std::vector<fs::path> roots;
        for (const auto &e : fs::directory_iterator(kMozilla))
            if (e.path().extension() == ".crt") roots.push_back(e.path());
        std::sort(roots.begin(), roots.end());
        for (const auto &p : roots) out.push_back({p.string(), kCertificatePdu, der_of(p, "CERTIFICATE")});
        std::vector<fs::path> vectors;
        for (const auto &e : fs::recursive_directory_iterator(kVectors))
            if (e.is_regular_file()) vectors.push_back(e.path());
        std::sort(vectors.begin(), vectors.end());
        for (const auto &p : vectors) {
            std::string s = p.generic_string();
            if (contains(s, "/requests/") || contains(s, "/ocsp/")) continue;
            std::string ext = p.extension().string();
            bool crlName = p.filename().string().rfind("crl_", 0) == 0;
            int pdu = 0;
            if (ext == ".crt" || (ext == ".der" && !crlName))
                pdu = kCertificatePdu;
            else if (ext == ".crl" || (ext == ".der" && crlName))
                pdu = kCertificateListPdu;
            else if (ext == ".pem") {
                std::string text = read_text(p);
                if (contains(text, "BEGIN CERTIFICATE") || contains(text, "BEGIN X509 CERTIFICATE"))
                    pdu = kCertificatePdu;
                else if (contains(text, "BEGIN X509 CRL"))
                    pdu = kCertificateListPdu;
            }
            if (pdu) out.push_back({s, pdu, der_of(p, pdu == kCertificatePdu ? "CERTIFICATE" : "X509 CRL")});
        }
        return out;
    }();
    return files;
}

// A corpus path relative to the vectors' folder.
inline std::string relative(const std::string &path) {
    std::string base = std::string(kVectors) + "/";
    return path.rfind(base, 0) == 0 ? path.substr(base.size()) : path;
}

}  // namespace testfiles

#endif
