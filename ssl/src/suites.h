// Cipher codes, the suites they name on the wire and the parameters of each runnable suite.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "bytes.h"

namespace kssl {

enum class CipherKind : uint8_t { None = 1, Rc4Export = 5, Rc4 = 6, Des = 8, TripleDes = 9, Seed = 10, Aes = 11 };
enum class MacHash : uint8_t { Md5 = 2, Sha1 = 3, Has160 = 5 };

struct SuiteParams {
    CipherKind cipherKind;
    uint8_t blockFlag;  // 1 CBC block cipher, 0 stream or none
    uint8_t blockSize;
    uint8_t keyLength;
    uint8_t ivLength;
    uint8_t exportable;
    MacHash macHash;
    uint8_t macLength;
};

std::optional<SuiteParams> suite_params(uint16_t suite);

// RSA export suites: a ServerKeyExchange with a temporary key is allowed only for these.
bool suite_is_export(uint16_t suite);

// Two bytes per known cipher code, in the caller's order; unknown codes are skipped.
Bytes suite_list_from_codes(std::span<const uint8_t> codes);
// One byte per known compression code.
Bytes compression_list_from_codes(std::span<const uint8_t> codes);

// KorvanCrypto cipher id of a kind (0: none), hash id of a MAC hash (0: none) and its pad size.
int cipher_id_of(CipherKind kind);
int hash_id_of(MacHash hash);
size_t mac_pad_length(MacHash hash);

// Server preference: the first suite of ours that the client lists. clientSuites holds two bytes
// per suite (SSL 3.0 hello) or three bytes per spec (SSLv2 hello, only specs whose first byte is 0).
std::optional<uint16_t> choose_suite(ByteView ours, ByteView clientSuites, size_t specSize);
std::optional<uint8_t> choose_compression(ByteView ours, ByteView clientMethods);

bool list_has_suite(ByteView suites, uint16_t suite);

}  // namespace kssl
