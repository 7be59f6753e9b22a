// The key schedule against an independent hashlib implementation (ssl3_reference.py).
#include <gtest/gtest.h>

#include <memory>

#include "key_schedule.h"
#include "ssl3_reference_vectors.h"

namespace kssl {
namespace {

namespace ref = ssl3_reference;

template <size_t N>
Bytes bytes(const uint8_t (&a)[N]) {
    return Bytes(a, a + N);
}
Bytes bytes(const uint8_t *p, size_t n) {
    return Bytes(p, p + n);
}

struct CtxDeleter {
    void operator()(CTX *c) const { KVL_SSL_DestroyCTX(c); }
};

class KeySchedule : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.reset(KVL_SSL_CreateCTX());
        ASSERT_TRUE(ctx);
        c = ctx->connection;
        std::copy(std::begin(ref::kClientRandom), std::end(ref::kClientRandom), c->client.random.begin());
        std::copy(std::begin(ref::kServerRandom), std::end(ref::kServerRandom), c->server.random.begin());
        c->preMaster = bytes(ref::kPreMaster);
        ASSERT_EQ(make_master_secret(*c), kOk);
    }
    std::unique_ptr<CTX, CtxDeleter> ctx;
    SslConnection *c = nullptr;
};

TEST_F(KeySchedule, MasterSecretMatchesTheReference) {
    EXPECT_EQ(c->masterSecret, bytes(ref::kMaster));
}

TEST_F(KeySchedule, DeriveUsesRepeatedLetterLabels) {
    // Seven blocks end with the label GGGGGGG; the first 48 bytes are the master secret's.
    const Bytes seven = derive(bytes(ref::kPreMaster), bytes(ref::kClientRandom), bytes(ref::kServerRandom), 7);
    ASSERT_EQ(seven.size(), 112u);
    EXPECT_EQ(Bytes(seven.begin(), seven.begin() + 48), bytes(ref::kMaster));
    EXPECT_TRUE(derive(bytes(ref::kPreMaster), {}, {}, 0).empty());
}

TEST_F(KeySchedule, SeedSuiteKeysAreCutFromTheKeyBlock) {
    c->suite = 0x0109;
    ASSERT_EQ(make_keys(*c), kOk);
    const uint8_t *kb = ref::kSeedKeyBlock;
    EXPECT_EQ(bytes(c->client.macSecret.data(), 20), bytes(kb, 20));
    EXPECT_EQ(bytes(c->server.macSecret.data(), 20), bytes(kb + 20, 20));
    EXPECT_EQ(bytes(c->client.writeKey.data(), 16), bytes(kb + 40, 16));
    EXPECT_EQ(bytes(c->server.writeKey.data(), 16), bytes(kb + 56, 16));
    EXPECT_EQ(bytes(c->client.iv.data(), 16), bytes(kb + 72, 16));
    EXPECT_EQ(bytes(c->server.iv.data(), 16), bytes(kb + 88, 16));
}

TEST_F(KeySchedule, ExportKeysAreHashedWithTheRandomsInOppositeOrders) {
    c->suite = 0x0003;
    // Stream contexts need the RC4 cipher; the write keys are fixed before they are made.
    make_keys(*c);
    EXPECT_EQ(bytes(c->client.writeKey.data(), 16), bytes(ref::kExportClientKey));
    EXPECT_EQ(bytes(c->server.writeKey.data(), 16), bytes(ref::kExportServerKey));
}

TEST_F(KeySchedule, FinishedAndCertificateVerifyHashesWorkOnCopies) {
    ASSERT_EQ(start_running_hashes(*c), kOk);
    add_bytes_to_running_hashes(*c, ByteView(ref::kTranscript, 100));
    add_bytes_to_running_hashes(*c, ByteView(ref::kTranscript + 100, 200));
    const FinishedHash client = finished_hash(*c, Role::Client);
    EXPECT_EQ(Bytes(client.begin(), client.end()), bytes(ref::kClientFinished));
    const FinishedHash server = finished_hash(*c, Role::Server);  // the running hashes went on unchanged
    EXPECT_EQ(Bytes(server.begin(), server.end()), bytes(ref::kServerFinished));
    auto both = certificate_verify_digest(*c, 2);
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, bytes(ref::kCertificateVerify));
    auto shaOnly = certificate_verify_digest(*c, 4);
    ASSERT_TRUE(shaOnly);
    EXPECT_EQ(*shaOnly, bytes(ref::kCertificateVerify + 16, 20));
    EXPECT_FALSE(certificate_verify_digest(*c, 3));
}

TEST_F(KeySchedule, RecordMacsCountTheSequence) {
    c->suite = 0x0109;
    ASSERT_EQ(make_keys(*c), kOk);
    Bytes mac;
    ASSERT_EQ(record_mac(*c, true, 23, ByteView(ref::kFragment), mac), kOk);  // client writes: client secret
    EXPECT_EQ(mac, bytes(ref::kSha1MacSeq0));
    ASSERT_EQ(record_mac(*c, true, 23, ByteView(ref::kFragment), mac), kOk);
    EXPECT_EQ(mac, bytes(ref::kSha1MacSeq1));
    EXPECT_EQ(c->writeSequence, 2u);
}

TEST_F(KeySchedule, Md5MacUsesFortyEightBytePads) {
    c->suite = 0x0004;
    make_keys(*c);
    c->params = suite_params(0x0004);
    Bytes mac;
    ASSERT_EQ(record_mac(*c, true, 22, ByteView(ref::kFragment), mac), kOk);
    EXPECT_EQ(mac, bytes(ref::kMd5MacSeq0));
}

}  // namespace
}  // namespace kssl
