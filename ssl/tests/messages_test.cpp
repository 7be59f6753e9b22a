// Message builders and readers on their own, against the cases the protocol pins down.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "handshake_messages.h"
#include "key_schedule.h"

namespace kssl {
namespace {

struct CtxDeleter {
    void operator()(CTX *c) const { KVL_SSL_DestroyCTX(c); }
};

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        ctx.reset(KVL_SSL_CreateCTX());
        c = ctx->connection;
        c->offeredSuites = {0x01, 0x09, 0x00, 0x03};
        ASSERT_EQ(start_running_hashes(*c), kOk);
    }
    Message server_hello(ByteView id, uint16_t suite = 0x0109) {
        Message m{kServerHello, {3, 0}};
        m.body.insert(m.body.end(), 32, 0x22);
        m.body.push_back(static_cast<uint8_t>(id.size()));
        append(m.body, id);
        put16(m.body, suite);
        m.body.push_back(0);
        return m;
    }
    void offer(const Bytes &id) {
        c->ctx->sessionId = make_bin(id);
        c->ctx->sessionState = KVL_SSL_SESSION_OFFERED;
    }
    std::unique_ptr<CTX, CtxDeleter> ctx;
    SslConnection *c = nullptr;
};

TEST_F(Messages, ClientHelloStartsItsRandomWithTheTime) {
    Message m;
    const uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    ASSERT_EQ(build_client_hello(*c, m), kOk);
    const uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    const uint32_t stamped = static_cast<uint32_t>(get16(&m.body[2]) << 16 | get16(&m.body[4]));
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, after);
    // version, random, empty session id, 4 bytes of suites, the implicit null compression
    EXPECT_EQ(m.body.size(), 2u + 32 + 1 + 2 + 4 + 1 + 1);
    EXPECT_EQ(c->ctx->sessionState, KVL_SSL_SESSION_NEW);
}

TEST_F(Messages, FailingRandomSourceStillGivesARandomPreMasterSecret) {
    // Like a source whose own generator failed: it leaves the buffer untouched.
    c->callbacks.tempkeycb_getrandom = [](unsigned char *, int) { return -1; };
    c->callbacks.certcb_encryptmessage = [](BIN *out, int, BIN *pms, unsigned char, BIN *) {
        return assign_bin(out, view(pms)) ? 0 : -1;
    };
    ASSERT_TRUE(blist_append(c->ctx->peerChain, Bytes{0x30, 1, 2}));
    Message first, second;
    ASSERT_EQ(build_client_key_exchange(*c, first), kOk);
    ASSERT_EQ(build_client_key_exchange(*c, second), kOk);
    EXPECT_EQ(Bytes(first.body.begin(), first.body.begin() + 2), Bytes({3, 0}));
    EXPECT_NE(first.body, second.body);
    EXPECT_NE(Bytes(first.body.begin() + 2, first.body.end()), Bytes(46, 0));
}

TEST_F(Messages, ServerHelloEchoingTheWholeIdResumes) {
    const Bytes id(32, 0x5A);
    offer(id);
    ASSERT_EQ(read_server_hello(*c, server_hello(id)), kOk);
    EXPECT_EQ(c->ctx->sessionState, KVL_SSL_SESSION_RESUMED);
}

TEST_F(Messages, ServerHelloWithPartOfTheIdStartsANewSession) {
    const Bytes id(32, 0x5A);
    offer(id);
    ASSERT_EQ(read_server_hello(*c, server_hello(ByteView(id).first(16))), kOk);
    EXPECT_EQ(c->ctx->sessionState, KVL_SSL_SESSION_NEW);
    EXPECT_EQ(c->ctx->sessionId->len, 16);
}

TEST_F(Messages, ServerHelloWithoutIdLeavesNoSession) {
    offer(Bytes(32, 0x5A));
    ASSERT_EQ(read_server_hello(*c, server_hello({})), kOk);
    EXPECT_EQ(c->ctx->sessionState, KVL_SSL_SESSION_NEW);
    EXPECT_EQ(c->ctx->sessionId, nullptr);
}

TEST_F(Messages, ServerHelloChoosingASuiteNotOfferedFails) {
    EXPECT_EQ(read_server_hello(*c, server_hello({}, 0x0001)), kNoSuiteMatch);
}

TEST_F(Messages, FinishedOfThirtyFiveBytesFails) {
    c->masterSecret.assign(48, 7);
    Message finished;
    ASSERT_EQ(build_finished(*c, finished), kOk);
    c->role = Role::Server;  // the server checks the client's Finished
    EXPECT_EQ(read_finished(*c, finished), kOk);
    finished.body.pop_back();
    EXPECT_EQ(read_finished(*c, finished), kHandshakeFailure);
    finished.body.push_back(0);
    finished.body[3] ^= 1;
    EXPECT_EQ(read_finished(*c, finished), kHandshakeFailure);
}

// Nodes without bytes in the own chain and the CA name list are left out of the messages.
TEST_F(Messages, EmptyNodesAreLeftOut) {
    c->role = Role::Server;
    for (BLIST **list : {&c->ctx->ownChain, &c->caNames}) {
        ASSERT_TRUE(blist_append(*list, Bytes{0x30, 1, 1}));
        (*list)->next = KVL_SSL_BLIST_New();        // no BIN at all
        ASSERT_TRUE(blist_append(*list, Bytes{}));  // a BIN without bytes
        ASSERT_TRUE(blist_append(*list, Bytes{0x30, 1, 2}));
        ASSERT_EQ(blist_count(*list), 4u);
    }
    c->certificateTypes = {1};
    Message certificate, request;
    ASSERT_EQ(build_certificate(*c, certificate), kOk);
    EXPECT_EQ(certificate.body, (Bytes{0, 0, 12, 0, 0, 3, 0x30, 1, 1, 0, 0, 3, 0x30, 1, 2}));
    ASSERT_EQ(build_certificate_request(*c, request), kOk);
    EXPECT_EQ(request.body, (Bytes{1, 1, 0, 10, 0, 3, 0x30, 1, 1, 0, 3, 0x30, 1, 2}));
}

// The first 30 names are kept; every later one is still read and checked, so the names must end
// exactly where the body ends and nothing can hide behind the thirtieth. The names length must
// count every byte up to the end of the body: names past it are not names.
TEST_F(Messages, CertificateRequestKeepsThirtyNamesAndReadsTheRest) {
    struct Case {
        const char *what;
        int names;
        int shortName;  // index of a name two bytes long, or -1
        Bytes after;    // bytes after the last name
        int result;
        size_t uncounted = 0;  // bytes at the end that the names length leaves out
    };
    const Case cases[] = {
        {"31 names", 31, -1, {}, kOk},
        {"40 names", 40, -1, {}, kOk},
        {"a byte after the 40th name", 40, -1, {0x30}, kBadLength},
        {"a length with no name after the 40th", 40, -1, {0, 3}, kBadLength},
        {"a two-byte 35th name", 40, 34, {}, kBadLength},
        {"40 names, 35 of them counted", 40, -1, {}, kBadLength, 5 * 5},
        {"40 names and a byte, the names counted", 40, -1, {0x30}, kBadLength, 1},
    };
    for (const Case &k : cases) {
        Message m{kCertificateRequest, {1, 1}};
        Bytes names;
        for (int i = 0; i < k.names; ++i) {
            const Bytes name = i == k.shortName ? Bytes{0x30, 0} : Bytes{0x30, 1, static_cast<uint8_t>(i)};
            put16(names, name.size());
            append(names, name);
        }
        append(names, k.after);
        put16(m.body, names.size() - k.uncounted);
        append(m.body, names);
        ASSERT_EQ(read_certificate_request(*c, m), k.result) << k.what;
        if (k.result != kOk) continue;
        ASSERT_EQ(blist_count(c->requestedCaNames), 30u) << k.what;
        const BLIST *last = c->requestedCaNames;
        while (last->next) last = last->next;
        EXPECT_EQ(Bytes(view(last->bin).begin(), view(last->bin).end()), (Bytes{0x30, 1, 29})) << k.what;
    }
}

TEST_F(Messages, CertificateFormatComesFromTheFirstByte) {
    EXPECT_EQ(certificate_format(Bytes{0x30, 1}), 1);
    EXPECT_EQ(certificate_format(Bytes{0x01, 1}), 3);
    EXPECT_EQ(certificate_format(Bytes{0x02, 1}), 5);
}

TEST_F(Messages, ShortV2ChallengeIsRightAlignedInTheClientRandom) {
    c->role = Role::Server;
    c->offeredSuites = {0x00, 0x0A};
    Message m{kV2Hello, {1, 3, 0, 0, 3, 0, 0, 0, 20, 0, 0, 0x0A}};
    for (uint8_t i = 0; i < 20; ++i) m.body.push_back(static_cast<uint8_t>(0x80 + i));
    m.body.insert(m.body.end(), 12, 0);  // longer than 43 bytes: padding the message, not the challenge
    ASSERT_EQ(read_v2_client_hello(*c, m), kOk);
    EXPECT_EQ(c->suite, 0x000A);
    EXPECT_EQ(Bytes(c->client.random.begin(), c->client.random.begin() + 12), Bytes(12, 0));
    EXPECT_EQ(c->client.random[12], 0x80);
    EXPECT_EQ(c->client.random[31], 0x80 + 19);
}

TEST_F(Messages, ClientKeyExchangeThatDoesNotDecryptGoesOnWithRandomBytes) {
    c->role = Role::Server;
    c->callbacks.certcb_decryptmessage = [](BIN *, int, BIN *) { return -1; };
    Message m{kClientKeyExchange, Bytes(128, 0x44)};
    ASSERT_EQ(read_client_key_exchange(*c, m), kOk);
    EXPECT_EQ(c->preMaster.size(), 48u);
    EXPECT_EQ(c->masterSecret.size(), 48u);
}

// A server's temporary key decides how long the encrypted pre-master secret is: up to
// 8,192 bits it is as long as the modulus; a longer modulus, or an exponent that is not below
// the modulus, is refused.
TEST_F(Messages, TemporaryKeysUpToEightThousandBitsEncryptThePreMasterSecret) {
    struct Case {
        size_t modulusBytes;
        bool exponentIsTheModulus;
        int result;
    };
    for (const Case &k : {Case{64, false, kOk}, Case{1024, false, kOk}, Case{1025, false, kPkcs1LibFailed},
                          Case{64, true, kPkcs1LibFailed}}) {
        Bytes modulus(k.modulusBytes, 0x5B);
        modulus.front() = 0xC3;
        modulus.back() = 0x01;
        const Bytes exponent = k.exponentIsTheModulus ? modulus : Bytes{0x01, 0x00, 0x01};
        c->tempKey.reset();
        c->tempKey.key = crypto::rsa_public_key(modulus, exponent);
        ASSERT_NE(c->tempKey.key, nullptr);
        Message m;
        ASSERT_EQ(build_client_key_exchange(*c, m), k.result) << k.modulusBytes;
        if (k.result == kOk) EXPECT_EQ(m.body.size(), k.modulusBytes);
    }
}

}  // namespace
}  // namespace kssl
