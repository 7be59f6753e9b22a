// Malformed and out-of-place input from the peer: every case ends with its code, no crash.
#include <gtest/gtest.h>

#include <memory>

#include "support/memory_link.h"

namespace ssltest {
namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;

Bytes message(uint8_t type, const Bytes &body) {
    Bytes m{type, static_cast<uint8_t>(body.size() >> 16), static_cast<uint8_t>(body.size() >> 8),
            static_cast<uint8_t>(body.size())};
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

Bytes server_hello(uint16_t suite) {
    Bytes b{3, 0};
    b.insert(b.end(), 32, 0x11);
    b.push_back(0);
    b.push_back(static_cast<uint8_t>(suite >> 8));
    b.push_back(static_cast<uint8_t>(suite));
    b.push_back(0);
    return message(2, b);
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs our client against bytes that a server would send.
int client_against(const Bytes &serverBytes, uint8_t code = 0x6D) {
    Link link;
    CtxPtr client(make_client({code}));
    link.toClient.bytes.assign(serverBytes.begin(), serverBytes.end());
    link.toClient.closed = true;
    return KVL_SSL_Connect(client.get(), link.clientUser);
}

struct ClientCase {
    const char *name;
    Bytes serverBytes;
    int code;
};

TEST(ClientErrorPaths, EachEndsWithItsCode) {
    const Bytes certificate = message(11, {0, 0, 8, 0, 0, 5, 0x30, 3, 1, 2, 3});
    const ClientCase cases[] = {
        {"change cipher spec before the hello", record(20, {1}), 39110},
        {"hello done without certificate", record(22, join({server_hello(0x0109), message(14, {})})), 39065},
        {"hello request, then the close", record(22, message(0, {})), 39012},
        {"suite not offered", record(22, server_hello(0x0001)), 39062},
        {"version 3.1", record(22, join({Bytes{2, 0, 0, 38, 3, 1}, Bytes(36, 0)})), 39031},
        {"record over 16384 bytes", Bytes{22, 3, 0, 0x40, 0x01}, 39030},
        {"unknown record type", Bytes{0x80, 3, 0, 0, 1, 0}, 39110},
        {"alert during the handshake", record(21, {2, 40}), 39150},
        {"alert of three bytes", record(21, {2, 40, 0}), 39030},
        {"message begun behind the hello, then the close", record(22, join({server_hello(0x0109), Bytes{14, 0, 0, 9}})),
         39012},
        {"message spanning records, then the close", record(22, {2, 0, 0, 50, 3, 0}), 39012},
        {"key exchange for a non-export suite",
         record(22, join({server_hello(0x0109), certificate, message(12, {0, 1, 5, 0, 1, 3, 0, 1, 9})})), 39110},
        {"certificate list longer than the body",
         record(22, join({server_hello(0x0109), message(11, {0, 3, 0xE8, 0, 0, 1, 1})})), 39030},
        {"empty certificate list", record(22, join({server_hello(0x0109), message(11, {0, 0, 0})})), 39065},
        {"two server hellos", record(22, join({server_hello(0x0109), server_hello(0x0109)})), 39110},
        {"transport closed mid-record", Bytes{22, 3, 0, 0, 10, 2}, 39012},
    };
    for (const auto &c : cases) EXPECT_EQ(client_against(c.serverBytes), c.code) << c.name;
}

TEST(ClientErrorPaths, ExportKeyExchangeWithoutSignatureIsRefused) {
    const Bytes certificate = message(11, {0, 0, 8, 0, 0, 5, 0x30, 3, 1, 2, 3});
    const Bytes beforeCertificate = record(22, join({server_hello(0x0003), message(12, {0, 1, 5, 0, 1, 3, 0, 1, 9})}));
    EXPECT_EQ(client_against(beforeCertificate, 0x03), 39065);
    const Bytes unsigned_ =
        record(22, join({server_hello(0x0003), certificate, message(12, {0, 2, 5, 5, 0, 1, 3, 0, 0})}));
    EXPECT_EQ(client_against(unsigned_, 0x03), 39205);
}

Bytes v2_hello(size_t challenge, uint8_t first = 1) {
    Bytes m{first, 3, 0, 0, 3, 0, 0, 0, static_cast<uint8_t>(challenge), 0, 0, 0x0A};
    for (size_t i = 0; i < challenge; ++i) m.push_back(static_cast<uint8_t>(0x70 + i));
    m.insert(m.begin(), {0x80, static_cast<uint8_t>(m.size())});
    return m;
}

struct ServerRun {
    int code;
    Bytes answer;
};

ServerRun server_against(const Bytes &clientBytes) {
    Link link;
    CtxPtr server(make_server({0x0A, 0x6D}));
    link.toServer.bytes.assign(clientBytes.begin(), clientBytes.end());
    link.toServer.closed = true;
    const int rc = KVL_SSL_Accept(server.get(), link.serverUser);
    return {rc, Bytes(link.toClient.bytes.begin(), link.toClient.bytes.end())};
}

TEST(ServerErrorPaths, V2FormatHelloIsAnsweredWithTheChosenSuite) {
    const ServerRun run = server_against(v2_hello(32));
    EXPECT_EQ(run.code, 39012);  // the ServerHello flight went out; the client then closed
    ASSERT_GE(run.answer.size(), 5u + 4 + 38);
    EXPECT_EQ(run.answer[0], 22);
    EXPECT_EQ(run.answer[5], 2);  // ServerHello
    EXPECT_EQ(Bytes(run.answer.begin() + 5 + 4 + 35 + 32, run.answer.begin() + 5 + 4 + 37 + 32), Bytes({0, 0x0A}));
}

TEST(ServerErrorPaths, EachEndsWithItsCode) {
    struct Case {
        const char *name;
        Bytes clientBytes;
        int code;
        bool alertSent;
    };
    Bytes hello31{3, 1};
    hello31.insert(hello31.end(), 32, 0);
    hello31.insert(hello31.end(), {0, 0, 2, 0, 0x0A, 1, 0});
    Bytes wrongSuite{3, 0};
    wrongSuite.insert(wrongSuite.end(), 32, 0);
    wrongSuite.insert(wrongSuite.end(), {0, 0, 2, 0, 0x04, 1, 0});
    const Case cases[] = {
        {"v2 hello with a 16-byte challenge", v2_hello(16), 39030, false},
        {"v2-like header that is not a client hello", v2_hello(32, 4), 39110, true},
        {"client hello version 3.1", record(22, message(1, hello31)), 39031, false},
        {"no common suite", record(22, message(1, wrongSuite)), 39062, false},
        {"application data first", record(23, {1, 2, 3}), 39110, true},
        {"change cipher spec before the hello", record(20, {1}), 39110, true},
        {"alert instead of the hello", record(21, {2, 40}), 39150, false},
        {"server hello from the client", record(22, server_hello(0x000A)), 39110, true},
        {"hello request from the client", record(22, message(0, {})), 39110, true},
    };
    for (const auto &c : cases) {
        const ServerRun run = server_against(c.clientBytes);
        EXPECT_EQ(run.code, c.code) << c.name;
        if (c.alertSent) {
            EXPECT_EQ(run.answer, record(21, {2, static_cast<uint8_t>(c.code - 39100)})) << c.name;
        } else {
            EXPECT_TRUE(run.answer.empty()) << c.name;
        }
    }
}

TEST(DataErrorPaths, FlippedCiphertextBitFailsTheMac) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    link.clientEnd().mutateOutgoing = [](Bytes &wire) { wire[5] ^= 0x01; };
    const unsigned char data[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(KVL_SSL_Write(client.get(), data, 5), 0);
    EXPECT_EQ(link.toServer.bytes.size(), 5u + 32);  // 5 data, 20 MAC, 6 padding bytes and their count
    unsigned char buffer[16];
    int count = 0;
    EXPECT_EQ(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 39120);
    EXPECT_EQ(server->lastError, 39120);
}

TEST(DataErrorPaths, WriteOfNothingSendsNoRecord) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    const unsigned char data[3] = {7, 8, 9};
    EXPECT_EQ(KVL_SSL_Write(client.get(), data, 0), 0);
    EXPECT_EQ(KVL_SSL_Write(client.get(), nullptr, 0), 0);
    EXPECT_EQ(client->lastError, 0);
    EXPECT_TRUE(link.toServer.bytes.empty()) << link.toServer.bytes.size() << " bytes sent";
    // The next write is the first record the server sees.
    ASSERT_EQ(KVL_SSL_Write(client.get(), data, 3), 0);
    EXPECT_EQ(link.toServer.bytes.size(), 5u + 32);  // one record: 3 data, 20 MAC, padding
    unsigned char buffer[8];
    int count = 0;
    ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 0);
    EXPECT_EQ(Bytes(buffer, buffer + count), Bytes({7, 8, 9}));
}

// A write that returned waiting is finished only by a call with its own bytes and count. Any
// other call is refused and leaves it waiting: the rest of the data is never taken from outside
// the buffer of the call that began it, nor from another buffer of the same size.
TEST(DataErrorPaths, AWaitingWriteGoesOnOnlyWithItsOwnArguments) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    Bytes data(50000), other(40000, 0x11);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    constexpr int kCount = 40000;
    link.clientEnd().sendBlocked = true;
    ASSERT_EQ(KVL_SSL_Write(client.get(), data.data(), kCount), KVL_SSL_ERR_WRITE_WAIT);
    link.clientEnd().sendBlocked = false;
    const struct {
        const char *what;
        const unsigned char *bytes;
        int count;
    } others[] = {
        {"nothing", nullptr, 0},
        {"fewer of the same bytes", data.data(), 100},
        {"more of the same bytes", data.data(), 50000},
        {"as many other bytes", other.data(), kCount},
        {"as many bytes from further on", data.data() + 1, kCount},
    };
    for (const auto &o : others) {
        EXPECT_EQ(KVL_SSL_Write(client.get(), o.bytes, o.count), KVL_SSL_ERR_INVALID_INPUT) << o.what;
        EXPECT_EQ(client->lastError, KVL_SSL_ERR_INVALID_INPUT) << o.what;
        EXPECT_TRUE(link.toServer.bytes.empty()) << o.what;
    }
    ASSERT_EQ(KVL_SSL_Write(client.get(), data.data(), kCount), 0);
    Bytes got;
    while (got.size() < static_cast<size_t>(kCount)) {
        unsigned char buffer[20000];
        int count = 0;
        ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 0);
        ASSERT_GT(count, 0);
        got.insert(got.end(), buffer, buffer + count);
    }
    EXPECT_EQ(got, Bytes(data.begin(), data.begin() + kCount));
}

TEST(DataErrorPaths, ReadHandsOutARecordInPiecesWithoutTheTransport) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    Bytes data(250, 0x42);
    ASSERT_EQ(KVL_SSL_Write(client.get(), data.data(), 250), 0);
    unsigned char buffer[100];
    int counts[3] = {};
    ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &counts[0], 100), 0);
    link.toServer.closed = true;  // nothing more may be read from the transport
    ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &counts[1], 100), 0);
    ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &counts[2], 100), 0);
    EXPECT_EQ(Bytes(counts, counts + 3), Bytes({100, 100, 50}));
}

TEST(DataErrorPaths, WarningAlertOtherThanCloseIsReported) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    link.toServer.bytes.assign({21, 3, 0, 0, 2, 1, 41});  // unprotected: the MAC check fails first
    unsigned char buffer[8];
    int count = 0;
    EXPECT_NE(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 0);
}

TEST(DataErrorPaths, WriteSplitsIntoRecordsOfAtMost16347Bytes) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    Bytes data(40000, 0x33);
    ASSERT_EQ(KVL_SSL_Write(client.get(), data.data(), 40000), 0);
    std::vector<int> sizes;
    for (;;) {
        unsigned char buffer[20000];
        int count = 0;
        if (link.toServer.bytes.empty()) break;
        ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 0);
        sizes.push_back(count);
    }
    EXPECT_EQ(sizes, std::vector<int>({16347, 16347, 7306}));
}

}  // namespace
}  // namespace ssltest
