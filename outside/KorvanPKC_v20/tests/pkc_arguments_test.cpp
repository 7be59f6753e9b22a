// Refusals of missing and malformed names and certificates.
#include <cstring>
#include <string>

#include "KorvanPKC.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

TEST(PkcArguments, MissingNameOrOutputIsRefused) {
    char *text = nullptr;
    EXPECT_EQ(KVL_ExtractRDN(0, nullptr, &text), KVL_PKC_ERR_ARGUMENT);
    asnpdu::Name empty{};
    EXPECT_EQ(KVL_ExtractRDN(0, &empty, nullptr), KVL_PKC_ERR_ARGUMENT);
    EXPECT_EQ(KVL_ExtractRDN(0, &empty, &text), KVL_PKC_ERR_NAME);
    EXPECT_EQ(text, nullptr);
}

}  // namespace

namespace {

TEST(PkcArguments, CertificateInfoOfNothingOrGarbageIsClearedAndRefused) {
    KVL_CERT_INFO info;
    std::memset(&info, 0x5A, sizeof info);
    const unsigned char garbage[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    EXPECT_EQ(KVL_ExtractCertInfo(0, 0, garbage, sizeof garbage, 1, &info), KVL_PKC_ERR_CERTIFICATE);
    EXPECT_EQ(info.version, 0);
    EXPECT_STREQ(info.keyUsage, "");
    EXPECT_EQ(KVL_ExtractCertInfo(0, 0, nullptr, 10, 1, &info), KVL_PKC_ERR_ARGUMENT);
    EXPECT_EQ(KVL_ExtractCertInfo(1, 0, garbage, sizeof garbage, 1, &info), KVL_PKC_ERR_ARGUMENT);
    EXPECT_EQ(KVL_ExtractCertInfo(0, 0, garbage, sizeof garbage, 1, nullptr), KVL_PKC_ERR_ARGUMENT);
}

}  // namespace
