// KVL_ExtractRDN's refusals of missing and empty names.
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
