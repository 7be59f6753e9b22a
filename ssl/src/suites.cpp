#include "suites.h"

#include <algorithm>
#include <array>

namespace kssl {
namespace {

struct CodeRow {
    uint8_t code;
    uint16_t suite;
};

constexpr std::array<CodeRow, 12> kCipherCodes{{
    {0x01, 0x0001},
    {0x02, 0x0002},
    {0x03, 0x0003},
    {0x04, 0x0004},
    {0x05, 0x0005},
    {0x06, 0x0006},
    {0x08, 0x0008},
    {0x09, 0x0009},
    {0x0A, 0x000A},
    {0x0B, 0x002F},
    {0x6D, 0x0109},
    {0x6E, 0x010A},
}};

struct ParamRow {
    uint16_t suite;
    SuiteParams params;
};

using K = CipherKind;
using M = MacHash;
constexpr std::array<ParamRow, 10> kParams{{
    {0x0001, {K::None, 0, 0, 0, 0, 1, M::Md5, 16}},
    {0x0002, {K::None, 0, 0, 0, 0, 1, M::Sha1, 20}},
    {0x0003, {K::Rc4Export, 0, 1, 5, 0, 1, M::Md5, 16}},
    {0x0004, {K::Rc4, 0, 1, 16, 0, 0, M::Md5, 16}},
    {0x0005, {K::Rc4, 0, 1, 16, 0, 0, M::Sha1, 20}},
    {0x0009, {K::Des, 1, 8, 8, 8, 0, M::Sha1, 20}},
    {0x000A, {K::TripleDes, 1, 8, 24, 8, 0, M::Sha1, 20}},
    {0x002F, {K::Aes, 1, 16, 16, 16, 0, M::Sha1, 20}},
    {0x0109, {K::Seed, 1, 16, 16, 16, 0, M::Sha1, 20}},
    {0x010A, {K::Seed, 1, 16, 16, 16, 0, M::Has160, 20}},
}};

}  // namespace

std::optional<SuiteParams> suite_params(uint16_t suite) {
    for (const auto &row : kParams)
        if (row.suite == suite) return row.params;
    return std::nullopt;
}

bool suite_is_export(uint16_t suite) {
    if (suite == 0x0006 || suite == 0x0008) return true;  // offered-only export suites
    auto params = suite_params(suite);
    return params && params->exportable;
}

Bytes suite_list_from_codes(std::span<const uint8_t> codes) {
    Bytes list;
    for (uint8_t code : codes) {
        auto row =
            std::find_if(kCipherCodes.begin(), kCipherCodes.end(), [&](const CodeRow &r) { return r.code == code; });
        if (row != kCipherCodes.end()) put16(list, row->suite);
    }
    return list;
}

Bytes compression_list_from_codes(std::span<const uint8_t> codes) {
    Bytes list;
    for (uint8_t code : codes)
        if (code == 0) list.push_back(0);  // null compression is the only method
    return list;
}

int cipher_id_of(CipherKind kind) {
    switch (kind) {
    case K::Des:
        return 4;
    case K::TripleDes:
        return 11;
    case K::Seed:
        return 9;
    case K::Aes:
        return 1;
    case K::Rc4:
    case K::Rc4Export:
        return 7;
    default:
        return 0;
    }
}

int hash_id_of(MacHash hash) {
    switch (hash) {
    case M::Md5:
        return 2;
    case M::Sha1:
        return 4;
    case M::Has160:
        return 5;
    }
    return 0;
}

size_t mac_pad_length(MacHash hash) {
    return hash == M::Md5 ? 48 : 40;
}

bool list_has_suite(ByteView suites, uint16_t suite) {
    for (size_t i = 0; i + 1 < suites.size(); i += 2)
        if (get16(&suites[i]) == suite) return true;
    return false;
}

std::optional<uint16_t> choose_suite(ByteView ours, ByteView clientSuites, size_t specSize) {
    for (size_t i = 0; i + 1 < ours.size(); i += 2) {
        const uint16_t suite = static_cast<uint16_t>(get16(&ours[i]));
        for (size_t j = 0; j + specSize <= clientSuites.size(); j += specSize) {
            const uint8_t *spec = &clientSuites[j];
            if (specSize == 3 && spec[0] != 0) continue;  // an SSL 2 cipher kind
            if (get16(spec + specSize - 2) == suite) return suite;
        }
    }
    return std::nullopt;
}

std::optional<uint8_t> choose_compression(ByteView ours, ByteView clientMethods) {
    for (uint8_t method : ours)
        if (std::find(clientMethods.begin(), clientMethods.end(), method) != clientMethods.end()) return method;
    return std::nullopt;
}

}  // namespace kssl
