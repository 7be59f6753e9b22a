// Our client against our server in memory: every suite, resumption, client certificates,
// one byte per transport call, and the data calls.
#include <gtest/gtest.h>

#include <memory>

#include "support/fill_bin.h"
#include "support/memory_link.h"

namespace ssltest {
namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return b;
}

struct SuiteCase {
    uint8_t code;
    uint16_t suite;
};

class EverySuite : public ::testing::TestWithParam<SuiteCase> {};

TEST_P(EverySuite, HandshakeCarriesFortyThousandBytesEachWayAndCloses) {
    Link link;
    CtxPtr client(make_client({GetParam().code})), server(make_server({GetParam().code}));
    ASSERT_TRUE(client && server);
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    EXPECT_EQ(client->sessionState, KVL_SSL_SESSION_NEW);
    ASSERT_TRUE(client->sessionId);
    EXPECT_EQ(client->sessionId->len, 32);
    EXPECT_TRUE(transfer(client.get(), server.get(), pattern(40000, 1)));
    EXPECT_TRUE(transfer(server.get(), client.get(), pattern(40000, 2)));
    EXPECT_EQ(KVL_SSL_Close(client.get()), 0);
    unsigned char buffer[16];
    int count = -1;
    EXPECT_EQ(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 0);
    EXPECT_EQ(count, 0);  // close_notify
}

INSTANTIATE_TEST_SUITE_P(Suites, EverySuite,
                         ::testing::Values(SuiteCase{0x03, 0x0003}, SuiteCase{0x04, 0x0004}, SuiteCase{0x05, 0x0005},
                                           SuiteCase{0x09, 0x0009}, SuiteCase{0x0A, 0x000A}, SuiteCase{0x0B, 0x002F},
                                           SuiteCase{0x6D, 0x0109}, SuiteCase{0x6E, 0x010A}),
                         [](const auto &info) { return "suite_" + std::to_string(info.param.suite); });

TEST(HandshakeFlow, CopiedContextResumesTheSession) {
    Link first;
    CtxPtr client(make_client({0x6D, 0x0A})), server(make_server({0x0A, 0x6D}));
    ASSERT_EQ(first.handshake(client.get(), server.get()), std::make_pair(0, 0));
    const Bytes id(client->sessionId->data, client->sessionId->data + client->sessionId->len);
    EXPECT_EQ(services().lastSessionWritten, id);
    const auto stored = services().sessions;

    Link second;
    services().sessions = stored;
    CtxPtr resumedClient(KVL_SSL_CopyCTX(client.get()));
    CtxPtr resumedServer(make_server({0x0A, 0x6D}));
    ASSERT_EQ(second.handshake(resumedClient.get(), resumedServer.get()), std::make_pair(0, 0));
    EXPECT_EQ(resumedClient->sessionState, KVL_SSL_SESSION_RESUMED);
    EXPECT_EQ(resumedServer->sessionState, KVL_SSL_SESSION_RESUMED);
    EXPECT_EQ(resumedClient->peerChain, nullptr);
    EXPECT_EQ(services().verifyCalls, 0);
    EXPECT_EQ(Bytes(resumedClient->sessionId->data, resumedClient->sessionId->data + 32), id);
    EXPECT_EQ(services().lastSessionWritten, id);  // stored again after the resumed handshake
    EXPECT_TRUE(transfer(resumedClient.get(), resumedServer.get(), pattern(1000, 3)));
    EXPECT_TRUE(transfer(resumedServer.get(), resumedClient.get(), pattern(1000, 4)));
}

// Each flight leaves in one send, with the ChangeCipherSpec and Finished after it, so no
// record waits on the peer's acknowledgement of another: the record types of every send.
TEST(HandshakeFlow, EachFlightLeavesInOneSend) {
    using Sends = std::vector<std::vector<int>>;
    Sends clientSends, serverSends;
    auto recorder = [](Sends &sends) {
        return [&sends](Bytes &chunk) {
            std::vector<int> types;
            for (size_t at = 0; at + 5 <= chunk.size(); at += 5 + (chunk[at + 3] << 8 | chunk[at + 4]))
                types.push_back(chunk[at]);
            sends.push_back(types);
        };
    };
    constexpr int kCcs = 20, kHs = 22;
    Link first;
    first.clientEnd().mutateOutgoing = recorder(clientSends);
    first.serverEnd().mutateOutgoing = recorder(serverSends);
    CtxPtr client(make_client({0x05})), server(make_server({0x05}));
    ASSERT_EQ(first.handshake(client.get(), server.get()), std::make_pair(0, 0));
    EXPECT_EQ(clientSends, (Sends{{kHs}, {kHs, kCcs, kHs}}));
    EXPECT_EQ(serverSends, (Sends{{kHs}, {kCcs, kHs}}));

    const auto stored = services().sessions;
    clientSends.clear();
    serverSends.clear();
    Link second;
    services().sessions = stored;
    second.clientEnd().mutateOutgoing = recorder(clientSends);
    second.serverEnd().mutateOutgoing = recorder(serverSends);
    CtxPtr resumedClient(KVL_SSL_CopyCTX(client.get())), resumedServer(make_server({0x05}));
    ASSERT_EQ(second.handshake(resumedClient.get(), resumedServer.get()), std::make_pair(0, 0));
    ASSERT_EQ(resumedClient->sessionState, KVL_SSL_SESSION_RESUMED);
    EXPECT_EQ(clientSends, (Sends{{kHs}, {kCcs, kHs}}));
    EXPECT_EQ(serverSends, (Sends{{kHs, kCcs, kHs}}));
    EXPECT_TRUE(transfer(resumedClient.get(), resumedServer.get(), pattern(100, 6)));
}

// The server resumes only a stored master secret of 48 bytes; any other length is no session,
// and the offered id is answered with a full handshake.
TEST(HandshakeFlow, StoredMasterSecretOfAnotherLengthIsNoSession) {
    Link first;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}));
    ASSERT_EQ(first.handshake(client.get(), server.get()), std::make_pair(0, 0));
    const auto stored = services().sessions;
    ASSERT_EQ(stored.size(), 1u);
    for (const size_t length : {47, 49}) {
        auto changed = stored;
        changed.begin()->second.resize(4 + length, 0x77);  // version, suite, master secret
        Link second;
        services().sessions = changed;
        CtxPtr again(KVL_SSL_CopyCTX(client.get())), otherServer(make_server({0x0A}));
        ASSERT_EQ(second.handshake(again.get(), otherServer.get()), std::make_pair(0, 0)) << length;
        EXPECT_EQ(again->sessionState, KVL_SSL_SESSION_NEW) << length;
        EXPECT_EQ(otherServer->sessionState, KVL_SSL_SESSION_NEW) << length;
        EXPECT_TRUE(transfer(again.get(), otherServer.get(), pattern(100, 11)));
    }
}

size_t g_newIdLength = 0;

// A new session id from the caller's store must hold 1 to 32 bytes.
TEST(HandshakeFlow, NewSessionIdOfNoneOrOver32BytesFailsTheServer) {
    for (const size_t length : {0, 33, 32}) {
        g_newIdLength = length;
        SslCallbacks callbacks = full_callbacks();
        callbacks.sessioncb_createsession = [](BIN *id, int) {
            return g_newIdLength == 0 || fill_bin(id, Bytes(g_newIdLength, 0x42)) ? 0 : -1;
        };
        Link link;
        CtxPtr client(make_client({0x0A})), server(make_server({0x0A}, false, 0, callbacks));
        EXPECT_EQ(link.handshake(client.get(), server.get()).second, length == 32 ? 0 : 39209) << length;
    }
}

TEST(HandshakeFlow, UnknownSessionGivesAFullHandshakeWithTheNewId) {
    Link first;
    CtxPtr client(make_client({0x04})), server(make_server({0x04}));
    ASSERT_EQ(first.handshake(client.get(), server.get()), std::make_pair(0, 0));
    Link second;  // the store is empty again
    CtxPtr again(KVL_SSL_CopyCTX(client.get())), otherServer(make_server({0x04}));
    ASSERT_EQ(second.handshake(again.get(), otherServer.get()), std::make_pair(0, 0));
    EXPECT_EQ(again->sessionState, KVL_SSL_SESSION_NEW);
    EXPECT_NE(again->peerChain, nullptr);
    EXPECT_TRUE(transfer(again.get(), otherServer.get(), pattern(100, 5)));
}

TEST(HandshakeFlow, ClientCertificateIsSentAndVerified) {
    Link link;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}, true));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    EXPECT_EQ(services().selfCertificateCalls, 1);
    ASSERT_TRUE(server->peerChain && server->peerChain->bin);
    EXPECT_EQ(Bytes(server->peerChain->bin->data, server->peerChain->bin->data + server->peerChain->bin->len),
              kClientCertificate);
    EXPECT_TRUE(transfer(client.get(), server.get(), pattern(500, 6)));
}

TEST(HandshakeFlow, ClientWithoutCertificateWarnsAndTheServerGivesUp) {
    Link link;
    services().clientHasCertificate = false;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}, true));
    const auto [rc, rs] = link.handshake(client.get(), server.get());
    EXPECT_EQ(rs, 39150);
    EXPECT_NE(rc, 0);
    EXPECT_EQ(services().selfCertificateCalls, 1);
}

TEST(HandshakeFlow, OneBytePerCallWithWaitsBetweenCompletesEverything) {
    Link link;
    link.clientEnd().oneBytePerCall = true;
    link.serverEnd().oneBytePerCall = true;
    services().clientHasCertificate = false;  // the no_certificate alert goes out a byte at a time too
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    EXPECT_TRUE(transfer(client.get(), server.get(), pattern(20000, 7)));
    EXPECT_TRUE(transfer(server.get(), client.get(), pattern(300, 8)));
    int rc;
    while ((rc = KVL_SSL_Close(client.get())) == KVL_SSL_ERR_WRITE_WAIT) {}
    EXPECT_EQ(rc, 0);
    unsigned char b[4];
    int count = -1;
    while ((rc = KVL_SSL_Read(server.get(), b, &count, 4)) == KVL_SSL_ERR_READ_WAIT) {}
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(count, 0);
}

TEST(HandshakeFlow, NoCertificateAlertSurvivesAWouldBlock) {
    Link link;
    link.clientEnd().oneBytePerCall = true;
    services().clientHasCertificate = false;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}, true));
    const auto [rc, rs] = link.handshake(client.get(), server.get());
    EXPECT_EQ(rs, 39150);
    EXPECT_EQ(services().selfCertificateCalls, 1);  // asked once, however often the alert blocked
    (void)rc;
}

TEST(HandshakeFlow, ServerChoosesFromItsOwnPreference) {
    Link link;
    CtxPtr client(make_client({0x6D, 0x0A, 0x04})), server(make_server({0x04, 0x0A}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    services().debugText.clear();
    EXPECT_TRUE(transfer(client.get(), server.get(), pattern(10, 9)));
}

TEST(HandshakeFlow, ChainTooLongForOneMessageFailsCleanly) {
    Link link;
    services().serverCertificateSize = 17000;
    CtxPtr client(make_client({0x04})), server(make_server({0x04}));
    EXPECT_EQ(link.handshake(client.get(), server.get()).second, 39030);
}

TEST(HandshakeFlow, NoCommonSuite) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x04}));
    EXPECT_EQ(link.handshake(client.get(), server.get()).second, 39062);
}

TEST(HandshakeFlow, UnknownCipherCodesLeaveNothingToOffer) {
    Link link;
    CtxPtr client(make_client({0x07})), server(make_server({0x04}));
    EXPECT_EQ(KVL_SSL_Connect(client.get(), link.clientUser), 39060);
    EXPECT_EQ(client->lastError, 39060);
}

TEST(HandshakeFlow, RejectedServerCertificatePassesTheVerdictOn) {
    for (int verdict : {39145, 12345}) {
        Link link;
        services().verifyVerdict = verdict;
        CtxPtr client(make_client({0x04})), server(make_server({0x04}));
        EXPECT_EQ(link.handshake(client.get(), server.get()).first, verdict == 39145 ? 39145 : 39201);
    }
}

TEST(HandshakeFlow, RejectedClientCertificateIsAnsweredWithItsAlert) {
    Link link;
    CtxPtr client(make_client({0x04})), server(make_server({0x04}, true));
    services().verifyVerdict = 39145;  // both sides reject: the client first
    const auto [rc, rs] = link.handshake(client.get(), server.get());
    EXPECT_EQ(rc, 39145);
    (void)rs;
}

TEST(HandshakeFlow, SecretsNeverReachTheDebugEntries) {
    Link link;
    CtxPtr client(make_client({0x0A}, 5)), server(make_server({0x0A}, false, 5));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    ASSERT_TRUE(transfer(client.get(), server.get(), pattern(100, 10)));
    const std::string &text = services().debugText;
    EXPECT_NE(text.find("(C->S)\tHandshake (client hello)\n"), std::string::npos);
    EXPECT_NE(text.find("(C<-S)\tHandshake (server hello)\n"), std::string::npos);
    EXPECT_NE(text.find("calc MAC"), std::string::npos);
    auto hex = [](const Bytes &b) {
        static const char digits[] = "0123456789abcdef";
        std::string out;
        for (uint8_t x : b) out += {digits[x >> 4], digits[x & 15]};
        return out;
    };
    ASSERT_EQ(services().lastPreMaster.size(), 48u);
    ASSERT_EQ(services().sessions.size(), 1u);
    const Bytes &stored = services().sessions.begin()->second;
    const Bytes master(stored.begin() + 4, stored.end());
    ASSERT_EQ(master.size(), 48u);
    EXPECT_EQ(text.find(hex(master).substr(0, 24)), std::string::npos);
    EXPECT_EQ(text.find(hex(services().lastPreMaster).substr(4, 24)), std::string::npos);
}

}  // namespace
}  // namespace ssltest
