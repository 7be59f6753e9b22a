#include "cert_summary.h"

#include <cstdio>
#include <memory>

#include "KorvanASN.h"
#include "KorvanCrypto.h"
#include "asn_pdu_types.h"
#include "der_reader.h"
#include "name_text.h"
#include "x509_view.h"

namespace brisca {
namespace {

using namespace korvan::cert;

struct DecodedCertificateDeleter {
    void operator()(asnpdu::Certificate *c) const { KVL_ASN_FreePDU(c, KVL_ASN_PDU_CERTIFICATE); }
};
using DecodedCertificate = std::unique_ptr<asnpdu::Certificate, DecodedCertificateDeleter>;

DecodedCertificate decode(std::span<const uint8_t> der) {
    BIN in{static_cast<int>(der.size()), const_cast<unsigned char *>(der.data())};
    void *value = nullptr;
    if (KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE) != 0) return nullptr;
    return DecodedCertificate(static_cast<asnpdu::Certificate *>(value));
}

std::string hex(Bytes bytes, const char *separator) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i && separator) text += separator;
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

std::string fingerprint(std::span<const uint8_t> der, int hashId) {
    uint8_t digest[BN_HASH_MAX_DIGEST];
    int length = 0;
    if (BN_Hash(digest, &length, der.data(), static_cast<int>(der.size()), hashId) != 0) return {};
    return hex(Bytes(digest, static_cast<size_t>(length)), ":");
}

// tbsCertificate: [0] version OPTIONAL, then serialNumber.
std::optional<std::string> serial_text(Bytes tbs) {
    DerReader outer(tbs);
    auto sequence = outer.expect(kTagSequence);
    if (!sequence) return std::nullopt;
    DerReader fields(sequence->contents);
    fields.next_if(0xA0);
    auto serial = fields.expect(kTagInteger);
    if (!serial || serial->contents.empty()) return std::nullopt;
    Bytes value = serial->contents;
    while (value.size() > 1 && value[0] == 0) value = value.subspan(1);
    return hex(value, nullptr);
}

// The value of the first "CN=" in an RFC 4514 text, which lists the most specific RDN first.
std::string common_name(const std::string &name) {
    for (size_t at = 0; at < name.size();) {
        const bool rdnStart = at == 0 || name[at - 1] == ',' || name[at - 1] == '+';
        if (rdnStart && name.compare(at, 3, "CN=") == 0) {
            std::string value;
            for (size_t i = at + 3; i < name.size() && name[i] != ',' && name[i] != '+'; ++i) {
                if (name[i] == '\\' && i + 1 < name.size()) ++i;
                value += name[i];
            }
            return value;
        }
        // Skip an escaped character so that "\," never starts an RDN.
        at += name[at] == '\\' ? 2 : 1;
    }
    return name;
}

}  // namespace

std::string utc_text(int64_t seconds) {
    // Civil date from days since 1970 (the proleptic Gregorian calendar).
    int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[96];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

std::optional<CertificateSummary> summarize_certificate(std::span<const uint8_t> der) {
    const auto view = parse_certificate(der);
    const auto decoded = view ? decode(der) : nullptr;
    if (!decoded) return std::nullopt;
    auto subject = name_to_text(decoded->tbsCertificate.subject);
    auto issuer = name_to_text(decoded->tbsCertificate.issuer);
    auto serial = serial_text(view->tbs);
    if (!subject || !issuer || !serial) return std::nullopt;
    CertificateSummary summary;
    summary.commonName = common_name(*subject);
    summary.issuerCommonName = common_name(*issuer);
    summary.subject = std::move(*subject);
    summary.issuer = std::move(*issuer);
    summary.notBefore = utc_text(view->notBefore);
    summary.notAfter = utc_text(view->notAfter);
    summary.notAfterSeconds = view->notAfter;
    summary.serial = std::move(*serial);
    summary.sha1 = fingerprint(der, BN_HASH_SHA1);
    summary.sha256 = fingerprint(der, BN_HASH_SHA256);
    return summary;
}

}  // namespace brisca
