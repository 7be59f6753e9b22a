#include "private_key_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include "KorvanCrypto.h"
#include "der_reader.h"
#include "oids.h"
#include "pbkdf2.h"
#include "rsa_keys.h"

namespace brisca {
namespace {

using namespace korvan::cert;

constexpr std::array<uint8_t, 9> kOidPbes2{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0D};
constexpr std::array<uint8_t, 9> kOidPbkdf2{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0C};

// A work factor beyond any real key file; larger counts would only stall the dialog.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr int64_t kMaxIterations = 1024;  // keeps every fuzz input fast
#else
constexpr int64_t kMaxIterations = 10'000'000;
#endif

struct Prf {
    std::array<uint8_t, 8> oid;  // 1.2.840.113549.2.n
    int hashId;
};
constexpr std::array<Prf, 5> kPrfs{{
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x07}, BN_HASH_SHA1},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x08}, BN_HASH_SHA224},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x09}, BN_HASH_SHA256},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x0A}, BN_HASH_SHA384},
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x02, 0x0B}, BN_HASH_SHA512},
}};

struct Cipher {
    std::array<uint8_t, 9> oid;
    size_t oidLength;
    int cipherId;
    unsigned keyLength;
    unsigned blockSize;
};
constexpr std::array<Cipher, 4> kCiphers{{
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x02}, 9, BN_CIPHER_AES, 16, 16},  // aes128-CBC
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x16}, 9, BN_CIPHER_AES, 24, 16},  // aes192-CBC
    {{0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x01, 0x2A}, 9, BN_CIPHER_AES, 32, 16},  // aes256-CBC
    {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x03, 0x07}, 8, BN_CIPHER_TDES, 24, 8},        // des-EDE3-CBC
}};

struct Pbes2 {
    Bytes salt;
    uint32_t iterations = 0;
    std::optional<size_t> keyLength;
    int hashId = BN_HASH_SHA1;
    const Cipher *cipher = nullptr;
    Bytes iv;
};

PrivateKeyOpen failure(KeyFileResult result) {
    PrivateKeyOpen open;
    open.result = result;
    return open;
}

// A non-negative INTEGER of at most 63 bits.
std::optional<int64_t> small_integer(const DerElement &e) {
    if (e.contents.empty() || e.contents.size() > 8 || (e.contents[0] & 0x80)) return std::nullopt;
    int64_t value = 0;
    for (uint8_t b : e.contents) value = (value << 8) | b;
    return value;
}

// PBKDF2-params: salt, iterationCount, keyLength OPTIONAL, prf DEFAULT hmacWithSHA1.
KeyFileResult read_pbkdf2(Bytes params, Pbes2 &out) {
    DerReader outer(params);
    auto sequence = outer.expect(kTagSequence);
    if (!sequence || !outer.empty()) return KeyFileResult::Malformed;
    DerReader fields(sequence->contents);
    auto salt = fields.next();
    if (!salt) return KeyFileResult::Malformed;
    if (salt->tag != kTagOctetString) return KeyFileResult::Unsupported;  // the "otherSource" choice
    out.salt = salt->contents;
    auto count = fields.expect(kTagInteger);
    const auto iterations = count ? small_integer(*count) : std::nullopt;
    if (!iterations || *iterations < 1 || *iterations > kMaxIterations) return KeyFileResult::Malformed;
    out.iterations = static_cast<uint32_t>(*iterations);
    if (auto length = fields.next_if(kTagInteger)) {
        const auto value = small_integer(*length);
        if (!value || *value < 1 || *value > 64) return KeyFileResult::Malformed;
        out.keyLength = static_cast<size_t>(*value);
    }
    if (auto prf = fields.next_if(kTagSequence)) {
        DerReader algorithm(prf->contents);
        auto oid = algorithm.expect(kTagOid);
        if (!oid) return KeyFileResult::Malformed;
        const auto known =
            std::find_if(kPrfs.begin(), kPrfs.end(), [&](const Prf &p) { return same_bytes(oid->contents, p.oid); });
        if (known == kPrfs.end()) return KeyFileResult::Unsupported;
        out.hashId = known->hashId;
    }
    return fields.empty() ? KeyFileResult::Ok : KeyFileResult::Malformed;
}

// PBES2-params: keyDerivationFunc (PBKDF2 only) and encryptionScheme (a CBC cipher with its IV).
KeyFileResult read_pbes2(Bytes params, Pbes2 &out) {
    DerReader fields(params);
    auto kdf = fields.expect(kTagSequence);
    auto scheme = fields.expect(kTagSequence);
    if (!kdf || !scheme || !fields.empty()) return KeyFileResult::Malformed;

    DerReader kdfFields(kdf->contents);
    auto kdfOid = kdfFields.expect(kTagOid);
    if (!kdfOid) return KeyFileResult::Malformed;
    if (!same_bytes(kdfOid->contents, kOidPbkdf2)) return KeyFileResult::Unsupported;
    const Bytes kdfRest = kdf->contents.subspan(kdfOid->whole.size());
    if (const auto result = read_pbkdf2(kdfRest, out); result != KeyFileResult::Ok) return result;

    DerReader schemeFields(scheme->contents);
    auto cipherOid = schemeFields.expect(kTagOid);
    if (!cipherOid) return KeyFileResult::Malformed;
    const auto known = std::find_if(kCiphers.begin(), kCiphers.end(), [&](const Cipher &c) {
        return same_bytes(cipherOid->contents, Bytes(c.oid.data(), c.oidLength));
    });
    if (known == kCiphers.end()) return KeyFileResult::Unsupported;
    out.cipher = &*known;
    auto iv = schemeFields.expect(kTagOctetString);
    if (!iv || iv->contents.size() != known->blockSize || !schemeFields.empty()) return KeyFileResult::Malformed;
    out.iv = iv->contents;
    if (out.keyLength && *out.keyLength != known->keyLength) return KeyFileResult::Malformed;
    return KeyFileResult::Ok;
}

// The RSAPrivateKey of a plain PrivateKeyInfo or RSAPrivateKey, checked by loading it.
PrivateKeyOpen plain_key(Bytes der) {
    if (!load_private_key(der)) return failure(KeyFileResult::Malformed);
    // Whole-element view: a PrivateKeyInfo holds the RSAPrivateKey in its OCTET STRING.
    DerReader outer(der);
    auto top = outer.expect(kTagSequence);
    if (!top || !outer.empty()) return failure(KeyFileResult::Malformed);
    DerReader fields(top->contents);
    fields.expect(kTagInteger);
    Bytes rsaKey = der;
    if (fields.next_if(kTagSequence)) {
        auto inner = fields.expect(kTagOctetString);
        if (!inner) return failure(KeyFileResult::Malformed);
        rsaKey = inner->contents;
    }
    PrivateKeyOpen open;
    open.result = KeyFileResult::Ok;
    open.rsaPrivateKey.assign(rsaKey.begin(), rsaKey.end());
    return open;
}

// EncryptedPrivateKeyInfo: encryptionAlgorithm (PBES2 only) and encryptedData.
PrivateKeyOpen encrypted_key(const DerElement &algorithm, Bytes encrypted, std::string_view password) {
    DerReader algorithmFields(algorithm.contents);
    auto oid = algorithmFields.expect(kTagOid);
    if (!oid) return failure(KeyFileResult::Malformed);
    if (!same_bytes(oid->contents, kOidPbes2)) return failure(KeyFileResult::Unsupported);
    auto params = algorithmFields.expect(kTagSequence);
    if (!params || !algorithmFields.empty()) return failure(KeyFileResult::Malformed);
    Pbes2 scheme;
    if (const auto result = read_pbes2(params->contents, scheme); result != KeyFileResult::Ok) return failure(result);
    if (encrypted.empty() || encrypted.size() % scheme.cipher->blockSize != 0) return failure(KeyFileResult::Malformed);

    const auto passwordBytes = std::span(reinterpret_cast<const uint8_t *>(password.data()), password.size());
    std::vector<uint8_t> key =
        pbkdf2(scheme.hashId, passwordBytes, scheme.salt, scheme.iterations, scheme.cipher->keyLength);
    if (key.empty()) return failure(KeyFileResult::Unsupported);
    CipherParams cipherParams{};
    cipherParams.mode = BN_MODE_CBC;
    std::copy(scheme.iv.begin(), scheme.iv.end(), cipherParams.iv);
    cipherParams.ivLen = static_cast<unsigned>(scheme.iv.size());
    cipherParams.padding = BN_PAD_PKCS5;
    PrivateKeyOpen plain;
    std::vector<uint8_t> decrypted(encrypted.size());
    unsigned int decryptedLength = 0;
    const int status =
        BN_Cipher_Decrypt(decrypted.data(), &decryptedLength, encrypted.data(), static_cast<unsigned>(encrypted.size()),
                          key.data(), static_cast<unsigned>(key.size()), scheme.cipher->cipherId, &cipherParams);
    std::fill(key.begin(), key.end(), uint8_t{0});
    if (status == 0) plain = plain_key(Bytes(decrypted.data(), decryptedLength));
    std::fill(decrypted.begin(), decrypted.end(), uint8_t{0});
    // Bad padding or a key that does not parse: what a wrong password gives.
    return plain.result == KeyFileResult::Ok ? std::move(plain) : failure(KeyFileResult::WrongPassword);
}

}  // namespace

PrivateKeyOpen::~PrivateKeyOpen() {
    std::fill(rsaPrivateKey.begin(), rsaPrivateKey.end(), uint8_t{0});
}

PrivateKeyOpen open_private_key(std::span<const uint8_t> file, std::string_view password) {
    DerReader outer(file);
    auto top = outer.expect(kTagSequence);
    if (!top || !outer.empty()) return failure(KeyFileResult::Malformed);
    // EncryptedPrivateKeyInfo opens with a SEQUENCE; PrivateKeyInfo and RSAPrivateKey with a version.
    DerReader fields(top->contents);
    auto algorithm = fields.next_if(kTagSequence);
    if (!algorithm) return plain_key(file);
    auto encrypted = fields.expect(kTagOctetString);
    if (!encrypted || !fields.empty()) return failure(KeyFileResult::Malformed);
    return encrypted_key(*algorithm, encrypted->contents, password);
}

}  // namespace brisca
