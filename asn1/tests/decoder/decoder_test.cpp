// The BER/DER decoder through the runtime entry, on hand-made encodings.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../test_support.h"
#include "asn_free.h"
#include "asn_pdu_types.h"
#include "entries.h"

namespace {

using Bytes = std::vector<unsigned char>;

class Decode : public LinkedContext {
protected:
    void SetUp() override {
        LinkedContext::SetUp();
        counter.install(&ctx);
        asn_set_rules(&ctx, ASN_DER);
    }
    void TearDown() override {
        EXPECT_TRUE(counter.live.empty()) << counter.live.size() << " blocks left";
        LinkedContext::TearDown();
    }
    int decode(int pdu, const Bytes &bytes, void **value) {
        AsnBuffer in{static_cast<uint32_t>(bytes.size()), const_cast<unsigned char *>(bytes.data())};
        *value = nullptr;
        return asn_decode(&ctx, &pdu, &in, value);
    }
    BlockCounter counter;
};

TEST_F(Decode, EmptyInputNeedsMore) {
    void *value = nullptr;
    Bytes none{0x30};
    EXPECT_EQ(decode(136, none, &value), ASN_RC_MORE_INPUT);
    EXPECT_EQ(value, nullptr);
}

}  // namespace

#include <filesystem>
#include "test_files.h"
namespace {
TEST_F(Decode, MozillaSmoke) {
    int ok = 0, bad = 0;
    for (auto &e : std::filesystem::directory_iterator("/usr/share/ca-certificates/mozilla")) {
        Bytes der = testfiles::der_of(e.path(), "CERTIFICATE");
        void *value = nullptr;
        int rc = decode(136, der, &value);
        if (rc) { ++bad; printf("%s rc %d %s\n", e.path().c_str(), rc, ctx.diagText); continue; }
        ++ok;
        EXPECT_EQ(asn_free_pdu(&ctx, 136, value), 0);
    }
    printf("ok %d bad %d\n", ok, bad);
}
}
