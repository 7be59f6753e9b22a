// The caller's certificate-list record that the provider export fills: fields at fixed byte
// offsets from the caller's pointer L. The layout is the callers': the encryption certificate
// field (0x1D0C0, 4,096 bytes) overlaps the signing entry's integers at 0x1E030 to 0x1E090,
// so the fields are written at raw offsets rather than through a record type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace hexmire::cert_list {

inline constexpr std::ptrdiff_t kWantedEncryptionSubject = -1024;  // read only, 1,024 bytes at most

inline constexpr std::size_t kSigningSubject = 0x00000;  // text, 1,024
inline constexpr std::size_t kSigningIssuer = 0x03000;   // text, 1,024
inline constexpr std::size_t kSigningCertificate = 0x06000, kSigningCertificateLength = 0x12000;
inline constexpr std::size_t kSigningItem = 0x12030, kSigningItemLength = 0x1E030;
inline constexpr std::size_t kSigningZeroA = 0x1E060, kSigningZeroB = 0x1E090;
inline constexpr std::size_t kEncryptionCertificate = 0x1D0C0, kEncryptionItem = 0x290F0;
inline constexpr std::size_t kEncryptionCertificateLength = 0x2A0BC, kEncryptionItemValue = 0x360EC;
inline constexpr std::size_t kEncryptionZeroA = 0x3611C, kEncryptionZeroB = 0x3614C;
inline constexpr std::size_t kOutcome = 0x36180;
inline constexpr std::size_t kSigningPolicy = 0x36184;    // text, 128: the first policy identifier
inline constexpr std::size_t kSigningValidity = 0x36784;  // text, 1,024
inline constexpr std::size_t kSigningSerial = 0x39784;    // text, 128

inline constexpr std::size_t kTextField = 1024, kShortTextField = 128, kBytesField = 4096;

enum Outcome : int32_t { kNeither = 0, kSigning = 1, kEncryption = -1 };

// Writes the entry that the certificate's key usage selects (signing before encryption),
// or the outcome kNeither. `list` is L; the encryption entry is written only when the
// subject equals the text at L - 1,024. Refusals (undecodable certificate, unreadable
// names, another subject, a certificate or item longer than its 4,096-byte field) leave the
// outcome unwritten.
void FillCertificateList(unsigned char *list, std::span<const uint8_t> certificate, std::span<const uint8_t> item,
                         int32_t itemValue);

}  // namespace hexmire::cert_list
