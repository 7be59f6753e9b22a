// The certificate list as its callers lay it out: every write checked byte for byte against a
// record filled with guard bytes, the expected writes spelled out at the callers' offsets.
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "cert_fixtures.h"
#include "cert_list.h"

using namespace hexmire::testing;

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr std::size_t kBefore = 1024, kRecord = 0x39784 + 128, kAfter = 64;

// The caller's memory: 1,024 bytes before L (the wanted encryption subject), the record, and
// guard bytes after it.
class ListMemory {
public:
    ListMemory() : bytes_(kBefore + kRecord + kAfter, kGuard) {}
    unsigned char *list() { return bytes_.data() + kBefore; }
    void set_wanted_subject(const std::string &subject) {
        std::memcpy(bytes_.data(), subject.c_str(), subject.size() + 1);
    }
    // Expected-state helpers, at offsets from L.
    void zero(std::size_t at, std::size_t size) { std::memset(list() + at, 0, size); }
    void text(std::size_t at, std::string_view text) {
        std::memcpy(list() + at, text.data(), text.size());
        list()[at + text.size()] = 0;
    }
    void bytes(std::size_t at, const Blob &blob) {
        if (!blob.empty()) std::memcpy(list() + at, blob.data(), blob.size());
    }
    void int32(std::size_t at, int32_t value) { std::memcpy(list() + at, &value, 4); }
    int32_t int32_at(std::size_t at) {
        int32_t value;
        std::memcpy(&value, list() + at, 4);
        return value;
    }
    const std::vector<uint8_t> &all() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// The first byte where two memories differ, as an offset from L, for failure messages.
std::string first_difference(const ListMemory &a, const ListMemory &b) {
    for (std::size_t i = 0; i < a.all().size(); ++i)
        if (a.all()[i] != b.all()[i])
            return "first difference at L" + std::string(i < kBefore ? "-" : "+") +
                   std::to_string(i < kBefore ? kBefore - i : i - kBefore);
    return "equal";
}

const Blob kItem = {0x4B, 0x45, 0x59, 0x01, 0x02, 0x03, 0x00, 0xFF};

void expect_signing_entry(ListMemory &expected, const Blob &cert, const Blob &item, const std::string &name,
                          const char *policy) {
    const KVL_CERT_INFO info = certificate_info(cert);
    for (auto [at, size] : {std::pair<std::size_t, std::size_t>{0x00000, 1024},
                            {0x03000, 1024},
                            {0x06000, 4096},
                            {0x12030, 4096},
                            {0x36184, 128},
                            {0x36784, 1024},
                            {0x39784, 128}})
        expected.zero(at, size);
    expected.text(0x00000, name);
    expected.text(0x03000, name);  // self-signed: the issuer is the subject
    expected.bytes(0x06000, cert);
    expected.int32(0x12000, static_cast<int32_t>(cert.size()));
    expected.bytes(0x12030, item);
    expected.int32(0x1E030, static_cast<int32_t>(item.size()));
    expected.int32(0x1E060, 0);
    expected.int32(0x1E090, 0);
    expected.int32(0x36180, 1);
    if (policy) expected.text(0x36184, policy);
    expected.text(0x36784, info.validity);
    expected.text(0x39784, info.serialNumber);
}

void expect_encryption_entry(ListMemory &expected, const Blob &cert, const Blob &item, int32_t itemValue) {
    expected.zero(0x1D0C0, 4096);
    expected.zero(0x290F0, 4096);
    expected.bytes(0x1D0C0, cert);
    expected.int32(0x2A0BC, static_cast<int32_t>(cert.size()));
    expected.bytes(0x290F0, item);
    expected.int32(0x360EC, itemValue);
    expected.int32(0x3611C, 0);
    expected.int32(0x3614C, 0);
    expected.int32(0x36180, -1);
}

void fill(ListMemory &memory, const Blob &cert, const Blob &item, int32_t itemValue) {
    hexmire::cert_list::FillCertificateList(memory.list(), cert, item, itemValue);
}

TEST(CertificateList, BothUsagesFillTheSigningEntry) {
    const Blob cert = certificate("both");
    ListMemory actual, expected;
    fill(actual, cert, kItem, 77);
    expect_signing_entry(expected, cert, kItem, "CN=Both Usages,O=Korvan,C=KR", "1.2.410.200004.5.2.1.2");
    EXPECT_EQ(actual.all(), expected.all()) << first_difference(actual, expected);
    EXPECT_EQ(actual.int32_at(0x36180), 1);
}

TEST(CertificateList, SigningWithoutPoliciesLeavesThePolicyFieldCleared) {
    const Blob cert = certificate("signing");
    ListMemory actual, expected;
    fill(actual, cert, {}, 5);
    expect_signing_entry(expected, cert, {}, "CN=Signer,O=Korvan,C=KR", nullptr);
    EXPECT_EQ(actual.all(), expected.all()) << first_difference(actual, expected);
    EXPECT_EQ(actual.int32_at(0x1E030), 0);
}

TEST(CertificateList, EncryptionEntryNeedsTheWantedSubject) {
    const Blob cert = certificate("encryption");
    ListMemory actual, expected;
    actual.set_wanted_subject("CN=Holder,O=Korvan,C=KR");
    expected.set_wanted_subject("CN=Holder,O=Korvan,C=KR");
    fill(actual, cert, kItem, -3);
    expect_encryption_entry(expected, cert, kItem, -3);
    EXPECT_EQ(actual.all(), expected.all()) << first_difference(actual, expected);
}

TEST(CertificateList, EncryptionEntryOverwritesTheSigningIntegersItOverlaps) {
    const Blob cert = certificate("encryption");
    ListMemory actual;
    actual.set_wanted_subject("CN=Holder,O=Korvan,C=KR");
    actual.int32(0x1E030, 1234);  // a signing item length from an earlier call
    fill(actual, cert, kItem, 9);
    EXPECT_EQ(actual.int32_at(0x1E030), 0);  // inside the cleared encryption certificate field
    EXPECT_EQ(actual.int32_at(0x36180), -1);
}

TEST(CertificateList, RefusalsLeaveEveryByteAsItWas) {
    struct Case {
        const char *certificate;
        const char *wantedSubject;
    };
    for (const Case c :
         {Case{"encryption", "CN=Someone Else,O=Korvan,C=KR"}, Case{"encryption", ""}, Case{"oversized", ""}}) {
        ListMemory actual, expected;
        actual.set_wanted_subject(c.wantedSubject);
        expected.set_wanted_subject(c.wantedSubject);
        fill(actual, certificate(c.certificate), kItem, 1);
        EXPECT_EQ(actual.all(), expected.all())
            << c.certificate << " / " << c.wantedSubject << ": " << first_difference(actual, expected);
    }
}

TEST(CertificateList, OversizedItemIsRefused) {
    ListMemory actual, expected;
    fill(actual, certificate("both"), Blob(4097, 0x11), 1);
    EXPECT_EQ(actual.all(), expected.all()) << first_difference(actual, expected);
}

TEST(CertificateList, NeitherUsageWritesOnlyTheOutcome) {
    for (const Blob &cert : {certificate("neither"), Blob{0x30, 0x03, 0x02, 0x01, 0x05}}) {
        ListMemory actual, expected;
        fill(actual, cert, kItem, 1);
        expected.int32(0x36180, 0);
        EXPECT_EQ(actual.all(), expected.all()) << first_difference(actual, expected);
    }
}

}  // namespace
