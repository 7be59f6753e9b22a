#include "cert_list.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "KorvanASN.h"
#include "KorvanIO.h"
#include "KorvanPKC.h"
#include "asn_pdu_types.h"

static_assert(offsetof(KVL_CERT_INFO, serialNumber) == 12 && offsetof(KVL_CERT_INFO, policies) == 1177 &&
                  offsetof(KVL_CERT_INFO, keyUsage) == 4516 && offsetof(KVL_CERT_INFO, validity) == 4824 &&
                  sizeof(KVL_CERT_INFO) == 11832,
              "the information record's texts are read at these offsets");

namespace hexmire::cert_list {
namespace {

struct FreeCertificate {
    void operator()(asnpdu::Certificate *cert) const { KVL_ASN_FreePDU(cert, KVL_ASN_PDU_CERTIFICATE); }
};
using DecodedCertificate = std::unique_ptr<asnpdu::Certificate, FreeCertificate>;

struct FreeKvl {
    void operator()(char *text) const { KVL_free(text); }
};

DecodedCertificate decode(std::span<const uint8_t> certificate) {
    BIN in{static_cast<int>(certificate.size()), const_cast<uint8_t *>(certificate.data())};
    void *value = nullptr;
    if (KVL_ASN_DecodePDU(&value, &in, KVL_ASN_PDU_CERTIFICATE) != 0) return nullptr;
    return DecodedCertificate(static_cast<asnpdu::Certificate *>(value));
}

std::optional<std::string> name_text(const asnpdu::Name &name) {
    char *text = nullptr;
    if (KVL_ExtractRDN(0, &name, &text) != 0 || !text) return std::nullopt;
    std::unique_ptr<char, FreeKvl> owned(text);
    return std::string(text);
}

std::string_view field_text(const char *field, std::size_t size) {
    return {field, strnlen(field, size)};
}

class ListWriter {
public:
    explicit ListWriter(unsigned char *list) : list_(list) {}
    void zero(std::size_t at, std::size_t size) { std::memset(list_ + at, 0, size); }
    void text(std::size_t at, std::size_t size, std::string_view text) {
        const std::size_t length = text.size() < size ? text.size() : size - 1;
        std::memcpy(list_ + at, text.data(), length);
        list_[at + length] = 0;
    }
    void bytes(std::size_t at, std::span<const uint8_t> bytes) {
        if (!bytes.empty()) std::memcpy(list_ + at, bytes.data(), bytes.size());
    }
    void int32(std::size_t at, int32_t value) { std::memcpy(list_ + at, &value, sizeof value); }
    std::string_view wanted_encryption_subject() const {
        return field_text(reinterpret_cast<const char *>(list_ + kWantedEncryptionSubject), kTextField);
    }

private:
    unsigned char *list_;
};

std::string_view first_word(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return {};
    text.remove_prefix(start);
    return text.substr(0, text.find(' '));
}

void write_signing_entry(ListWriter &list, std::span<const uint8_t> certificate, std::span<const uint8_t> item,
                         const KVL_CERT_INFO &info) {
    auto cert = decode(certificate);
    if (!cert) return;
    auto subject = name_text(cert->tbsCertificate.subject);
    if (!subject) return;
    for (auto [at, size] : {std::pair{kSigningSubject, kTextField},
                            {kSigningIssuer, kTextField},
                            {kSigningCertificate, kBytesField},
                            {kSigningItem, kBytesField},
                            {kSigningPolicy, kShortTextField},
                            {kSigningValidity, kTextField},
                            {kSigningSerial, kShortTextField}})
        list.zero(at, size);
    list.text(kSigningSubject, kTextField, *subject);
    list.text(kSigningValidity, kTextField, field_text(info.validity, sizeof info.validity));
    list.text(kSigningSerial, kShortTextField, field_text(info.serialNumber, sizeof info.serialNumber));
    const std::string_view policy = first_word(field_text(info.policies, sizeof info.policies));
    if (!policy.empty()) list.text(kSigningPolicy, kShortTextField, policy);
    list.bytes(kSigningItem, item);
    list.int32(kSigningItemLength, static_cast<int32_t>(item.size()));
    list.bytes(kSigningCertificate, certificate);
    list.int32(kSigningCertificateLength, static_cast<int32_t>(certificate.size()));
    list.int32(kSigningZeroB, 0);
    list.int32(kSigningZeroA, 0);
    auto issuer = name_text(cert->tbsCertificate.issuer);
    if (!issuer) return;  // what was written stays; the outcome is not written
    list.text(kSigningIssuer, kTextField, *issuer);
    list.int32(kOutcome, kSigning);
}

void write_encryption_entry(ListWriter &list, std::span<const uint8_t> certificate, std::span<const uint8_t> item,
                            int32_t itemValue) {
    auto cert = decode(certificate);
    if (!cert) return;
    auto subject = name_text(cert->tbsCertificate.subject);
    if (!subject || list.wanted_encryption_subject() != *subject) return;
    list.zero(kEncryptionCertificate, kBytesField);
    list.zero(kEncryptionItem, kBytesField);
    list.bytes(kEncryptionItem, item);
    list.int32(kEncryptionItemValue, itemValue);
    list.bytes(kEncryptionCertificate, certificate);
    list.int32(kEncryptionCertificateLength, static_cast<int32_t>(certificate.size()));
    list.int32(kEncryptionZeroB, 0);
    list.int32(kEncryptionZeroA, 0);
    list.int32(kOutcome, kEncryption);
}

}  // namespace

void FillCertificateList(unsigned char *list, std::span<const uint8_t> certificate, std::span<const uint8_t> item,
                         int32_t itemValue) {
    if (certificate.size() > kBytesField || item.size() > kBytesField) return;
    auto info = std::make_unique<KVL_CERT_INFO>();
    // A failure leaves the record cleared, so that no key usage matches.
    KVL_ExtractCertInfo(0, 0, certificate.data(), static_cast<int>(certificate.size()), 1, info.get());
    const std::string_view usage = field_text(info->keyUsage, sizeof info->keyUsage);
    ListWriter writer(list);
    if (usage.find("digitalSignature") != std::string_view::npos)
        write_signing_entry(writer, certificate, item, *info);
    else if (usage.find("keyEncipherment") != std::string_view::npos)
        write_encryption_entry(writer, certificate, item, itemValue);
    else
        writer.int32(kOutcome, kNeither);
}

}  // namespace hexmire::cert_list
