#include "cert_encode.h"

#include <cstdio>

#include "der_reader.h"

namespace korvan::cert {
namespace {

using namespace asnpdu;

// Presence bits of the optional components, first component in the top bit.
constexpr uint8_t kTbsVersion = 0x80, kTbsIssuerUniqueId = 0x40, kTbsSubjectUniqueId = 0x20, kTbsExtensions = 0x10;

void append_length(Blob &out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<uint8_t>(length));
        return;
    }
    uint8_t digits[sizeof(std::size_t)];
    int count = 0;
    for (std::size_t v = length; v; v >>= 8) digits[count++] = static_cast<uint8_t>(v);
    out.push_back(static_cast<uint8_t>(0x80 | count));
    while (count) out.push_back(digits[--count]);
}

void append_tlv(Blob &out, uint8_t tag, Bytes contents) {
    out.push_back(tag);
    append_length(out, contents.size());
    out.insert(out.end(), contents.begin(), contents.end());
}

Blob tlv(uint8_t tag, const Blob &contents) {
    Blob out;
    append_tlv(out, tag, contents);
    return out;
}

void append(Blob &out, const Blob &more) {
    out.insert(out.end(), more.begin(), more.end());
}

Bytes view(const unsigned char *data, std::size_t length) {
    return data ? Bytes(data, length) : Bytes();
}

Blob small_integer(int32_t value) {
    Blob contents;
    const auto v = static_cast<uint32_t>(value);
    int shift = 24;
    // Drop leading bytes that only repeat the sign.
    while (shift > 0) {
        const uint8_t byte = static_cast<uint8_t>(v >> shift), nextTop = static_cast<uint8_t>(v >> (shift - 1)) & 0x80;
        if (!((byte == 0x00 && !nextTop) || (byte == 0xFF && nextTop))) break;
        shift -= 8;
    }
    for (; shift >= 0; shift -= 8) contents.push_back(static_cast<uint8_t>(v >> shift));
    return tlv(kTagInteger, contents);
}

std::optional<Blob> algorithm(const AlgorithmIdentifier &a) {
    if (!a.algorithm.bytes) return std::nullopt;
    Blob contents;
    append_tlv(contents, kTagOid, view(a.algorithm.bytes, a.algorithm.length));
    if (a.parameters.encoding && a.parameters.length) {
        const Bytes p = view(a.parameters.encoding, a.parameters.length);
        contents.insert(contents.end(), p.begin(), p.end());
    }
    return tlv(kTagSequence, contents);
}

std::optional<Blob> name(const Name &n) {
    if (n.choice != 1) return std::nullopt;
    Blob rdns;
    for (auto *rdn = n.u.rdnSequence; rdn; rdn = rdn->next) {
        Blob set;
        for (auto *atv = rdn->value; atv; atv = atv->next) {
            if (!atv->value.type.bytes || !atv->value.value.encoding) return std::nullopt;
            Blob pair;
            append_tlv(pair, kTagOid, view(atv->value.type.bytes, atv->value.type.length));
            const Bytes v = view(atv->value.value.encoding, atv->value.value.length);
            pair.insert(pair.end(), v.begin(), v.end());
            append(set, tlv(kTagSequence, pair));
        }
        append(rdns, tlv(kTagSet, set));
    }
    return tlv(kTagSequence, rdns);
}

std::optional<Blob> time(const Time &t) {
    const bool utc = t.choice == 1;
    if (!utc && t.choice != 2) return std::nullopt;
    const AsnTime &v = utc ? t.u.utcTime : t.u.generalTime;
    if (!v.utc || v.zone != 0 || v.fraction != 0) return std::nullopt;
    char text[32];
    const int written = utc ? std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", v.year % 100, v.month,
                                            v.day, v.hour, v.minute, v.second)
                            : std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", v.year, v.month, v.day,
                                            v.hour, v.minute, v.second);
    if (written != (utc ? 13 : 15)) return std::nullopt;
    return tlv(utc ? kTagUtcTime : kTagGeneralizedTime,
               Blob(reinterpret_cast<uint8_t *>(text), reinterpret_cast<uint8_t *>(text) + written));
}

Blob bit_string(uint8_t tag, const AsnBits &bits) {
    Blob contents{static_cast<uint8_t>((8 - bits.bitCount % 8) % 8)};
    const Bytes b = view(bits.bits, (bits.bitCount + 7) / 8);
    contents.insert(contents.end(), b.begin(), b.end());
    return tlv(tag, contents);
}

std::optional<Blob> extensions(const Extensions_node *list) {
    Blob items;
    for (auto *node = list; node; node = node->next) {
        const Extension &e = node->value;
        if (!e.extnID.bytes) return std::nullopt;
        Blob ext;
        append_tlv(ext, kTagOid, view(e.extnID.bytes, e.extnID.length));
        if (e.critical) append_tlv(ext, kTagBoolean, Blob{0xFF});  // FALSE is the default: left out
        append_tlv(ext, kTagOctetString, view(e.extnValue.data, e.extnValue.length));
        append(items, tlv(kTagSequence, ext));
    }
    return tlv(0xA3, tlv(kTagSequence, items));
}

std::optional<Blob> tbs_certificate(const TBSCertificate &t) {
    Blob contents;
    if (t.present & kTbsVersion) append(contents, tlv(0xA0, small_integer(t.version)));
    if (!t.serialNumber.bytes) return std::nullopt;
    append_tlv(contents, kTagInteger, view(t.serialNumber.bytes, t.serialNumber.length));
    auto signature = algorithm(t.signature);
    auto issuer = name(t.issuer);
    auto notBefore = time(t.validity.notBefore), notAfter = time(t.validity.notAfter);
    auto subject = name(t.subject);
    auto keyAlgorithm = algorithm(t.subjectPublicKeyInfo.algorithm);
    if (!signature || !issuer || !notBefore || !notAfter || !subject || !keyAlgorithm) return std::nullopt;
    append(contents, *signature);
    append(contents, *issuer);
    Blob validity = *notBefore;
    append(validity, *notAfter);
    append(contents, tlv(kTagSequence, validity));
    append(contents, *subject);
    Blob keyInfo = *keyAlgorithm;
    append(keyInfo, bit_string(kTagBitString, t.subjectPublicKeyInfo.subjectPublicKey));
    append(contents, tlv(kTagSequence, keyInfo));
    if (t.present & kTbsIssuerUniqueId) append(contents, bit_string(0x81, t.issuerUniqueID));
    if (t.present & kTbsSubjectUniqueId) append(contents, bit_string(0x82, t.subjectUniqueID));
    if ((t.present & kTbsExtensions) && t.extensions) {
        auto list = extensions(t.extensions);
        if (!list) return std::nullopt;
        append(contents, *list);
    }
    return tlv(kTagSequence, contents);
}

}  // namespace

std::optional<Blob> encode_certificate(const Certificate &cert) {
    auto tbs = tbs_certificate(cert.tbsCertificate);
    auto signatureAlgorithm = algorithm(cert.signatureAlgorithm);
    if (!tbs || !signatureAlgorithm) return std::nullopt;
    Blob contents = *tbs;
    append(contents, *signatureAlgorithm);
    append(contents, bit_string(kTagBitString, cert.signature));
    return tlv(kTagSequence, contents);
}

}  // namespace korvan::cert
