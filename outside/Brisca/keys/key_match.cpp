#include "key_match.h"

#include <optional>

#include "der_reader.h"
#include "oids.h"
#include "x509_view.h"

namespace brisca {
namespace {

using namespace korvan::cert;

struct RsaPublicValues {
    Bytes modulus, exponent;  // INTEGER contents without leading zero octets
};

Bytes without_leading_zeros(Bytes integer) {
    while (integer.size() > 1 && integer[0] == 0) integer = integer.subspan(1);
    return integer;
}

// The first two INTEGERs after the reader's position.
std::optional<RsaPublicValues> two_integers(DerReader &fields) {
    auto modulus = fields.expect(kTagInteger);
    auto exponent = fields.expect(kTagInteger);
    if (!modulus || !exponent) return std::nullopt;
    return RsaPublicValues{without_leading_zeros(modulus->contents), without_leading_zeros(exponent->contents)};
}

// RSAPrivateKey: version, modulus, publicExponent, ...
std::optional<RsaPublicValues> private_key_values(Bytes der) {
    DerReader outer(der);
    auto key = outer.expect(kTagSequence);
    if (!key) return std::nullopt;
    DerReader fields(key->contents);
    if (!fields.expect(kTagInteger)) return std::nullopt;
    return two_integers(fields);
}

// SubjectPublicKeyInfo with rsaEncryption: the RSAPublicKey in its BIT STRING.
std::optional<RsaPublicValues> certificate_values(Bytes der) {
    const auto certificate = parse_certificate(der);
    if (!certificate) return std::nullopt;
    DerReader outer(certificate->publicKeyInfo);
    auto info = outer.expect(kTagSequence);
    if (!info) return std::nullopt;
    DerReader fields(info->contents);
    auto algorithm = fields.expect(kTagSequence);
    auto bits = fields.expect(kTagBitString);
    if (!algorithm || !bits) return std::nullopt;
    DerReader algorithmFields(algorithm->contents);
    auto oid = algorithmFields.expect(kTagOid);
    if (!oid || !same_bytes(oid->contents, kOidRsaEncryption)) return std::nullopt;
    const auto publicKey = bit_string_bytes(*bits);
    if (!publicKey) return std::nullopt;
    DerReader keyOuter(*publicKey);
    auto key = keyOuter.expect(kTagSequence);
    if (!key) return std::nullopt;
    DerReader keyFields(key->contents);
    return two_integers(keyFields);
}

}  // namespace

bool key_matches_certificate(std::span<const uint8_t> rsaPrivateKey, std::span<const uint8_t> certificate) {
    const auto fromKey = private_key_values(rsaPrivateKey);
    const auto fromCertificate = certificate_values(certificate);
    return fromKey && fromCertificate && same_bytes(fromKey->modulus, fromCertificate->modulus) &&
           same_bytes(fromKey->exponent, fromCertificate->exponent);
}

}  // namespace brisca
