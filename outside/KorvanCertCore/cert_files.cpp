#include "cert_files.h"

#include <cstdio>
#include <memory>
#include <string_view>

namespace korvan::cert {
namespace {

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<Blob> base64_decode(std::string_view text) {
    Blob out;
    uint32_t accumulator = 0;
    int bits = 0, padding = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = base64_value(c);
        if (v < 0 || padding) return std::nullopt;
        accumulator = (accumulator << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(accumulator >> bits));
        }
    }
    if (padding > 2) return std::nullopt;
    return out;
}

std::optional<std::vector<Blob>> split_pem(std::string_view text) {
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----", kEnd = "-----END CERTIFICATE-----";
    std::vector<Blob> certificates;
    std::size_t at = 0;
    while ((at = text.find(kBegin, at)) != std::string_view::npos) {
        const std::size_t body = at + kBegin.size();
        const std::size_t end = text.find(kEnd, body);
        if (end == std::string_view::npos) return std::nullopt;
        auto der = base64_decode(text.substr(body, end - body));
        if (!der) return std::nullopt;
        certificates.push_back(std::move(*der));
        at = end + kEnd.size();
    }
    if (certificates.empty()) return std::nullopt;
    return certificates;
}

}  // namespace

std::optional<Blob> read_file(const char *path) {
    if (!path) return std::nullopt;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), std::fclose);
    if (!file) return std::nullopt;
    Blob content;
    uint8_t chunk[4096];
    std::size_t got;
    constexpr std::size_t kLargest = 16u << 20;  // certificate files are small
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) {
        content.insert(content.end(), chunk, chunk + got);
        if (content.size() > kLargest) return std::nullopt;
    }
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

bool file_exists(const char *path) {
    if (!path) return false;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path, "rb"), std::fclose);
    return file != nullptr;
}

std::optional<std::vector<Blob>> split_certificates(Bytes content) {
    const std::string_view text(reinterpret_cast<const char *>(content.data()), content.size());
    if (text.find("-----BEGIN") != std::string_view::npos) return split_pem(text);
    std::vector<Blob> certificates;
    DerReader reader(content);
    while (!reader.empty()) {
        auto element = reader.expect(kTagSequence);
        if (!element) return std::nullopt;
        certificates.emplace_back(element->whole.begin(), element->whole.end());
    }
    if (certificates.empty()) return std::nullopt;
    return certificates;
}

}  // namespace korvan::cert
