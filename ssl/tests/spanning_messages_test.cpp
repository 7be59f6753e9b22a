// The handshake records' fragments read as one stream: a message may end inside a record and the
// next begin there, the length a message may declare is bounded by its type, and nothing but a
// handshake record (or an alert, which ends the handshake) may come while a message is unfinished.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "key_schedule.h"
#include "record_layer.h"
#include "support/memory_link.h"

namespace ssltest {
namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;

Bytes message_header(uint8_t type, size_t length) {
    return {type, static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

Bytes operator+(Bytes a, const Bytes &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A client context reading handshake messages straight from records placed in its transport.
struct MessageReading {
    Link link;
    CtxPtr client{make_client({0x04})};
    int read(const std::vector<Bytes> &records, size_t count = 5, bool changeCipherSpecExpected = false) {
        client->user = link.clientUser;
        for (const Bytes &r : records) link.toClient.bytes.insert(link.toClient.bytes.end(), r.begin(), r.end());
        return kssl::read_messages(*client->connection, count, changeCipherSpecExpected);
    }
    const std::vector<kssl::Message> &received() { return client->connection->received; }
};

// The Finished ends 4 bytes into the second record and a ServerHelloDone follows it there; a read
// that asks for one message leaves the second for the next read, which takes it without waiting
// for the transport.
TEST(SpanningMessages, AMessageMayEndInsideARecordAndTheNextBeginThere) {
    const Bytes finished(36, 0x3C);
    MessageReading m;
    const Bytes first = message_header(20, 36) + Bytes(finished.begin(), finished.begin() + 32);
    const Bytes second = Bytes(finished.begin() + 32, finished.end()) + message_header(14, 2) + Bytes{0xAB, 0xCD};
    ASSERT_EQ(m.read({record(22, first), record(22, second)}, 1), 0);
    ASSERT_EQ(m.received().size(), 1u);
    EXPECT_EQ(m.received()[0].type, 20);
    EXPECT_EQ(m.received()[0].body, finished);
    ASSERT_EQ(m.read({}, 5), 0);
    ASSERT_EQ(m.received().size(), 1u);
    EXPECT_EQ(m.received()[0].type, 14);
    EXPECT_EQ(m.received()[0].body, (Bytes{0xAB, 0xCD}));
    EXPECT_EQ(m.read({}, 5), KVL_SSL_ERR_READ_WAIT);
}

struct BadLayout {
    const char *what;
    std::vector<Bytes> records;
    bool changeCipherSpecExpected;
    int result;
};

// Each refusal comes at the record that shows the fault; the record after it stays unread.
TEST(SpanningMessages, WhatNoSenderMayDoIsRefused) {
    const Bytes part = message_header(20, 36) + Bytes(10, 0x3C);  // a Finished, unfinished
    const BadLayout cases[] = {
        {"a declaration past the limit behind a whole message",
         {record(22, message_header(14, 0) + message_header(11, 100 * 1024 + 1))}, false, 39030},
        {"a declaration past the limit whose header spans records",
         {record(22, {20, 0}), record(22, {0x40, 0x01})}, false, 39030},
        {"application data inside a message", {record(22, part), record(23, Bytes(5, 1))}, false, 39110},
        {"ChangeCipherSpec inside a message", {record(22, part), record(20, {1})}, true, 39110},
        {"an alert inside a message", {record(22, part), record(21, {2, 40})}, false, 39150},
    };
    for (const BadLayout &k : cases) {
        MessageReading m;
        const Bytes next = record(22, message_header(14, 0));
        std::vector<Bytes> records = k.records;
        records.push_back(next);
        EXPECT_EQ(m.read(records, 5, k.changeCipherSpecExpected), k.result) << k.what;
        EXPECT_EQ(m.link.toClient.bytes.size(), next.size()) << k.what;
    }
}

// Bytes left in the stream must be gone before the keys change: ChangeCipherSpec after a
// ServerHelloDone that shares its record with the start of another message is refused.
TEST(SpanningMessages, ChangeCipherSpecWithBytesStillInTheStreamIsRefused) {
    MessageReading m;
    ASSERT_EQ(m.read({record(22, message_header(14, 0) + Bytes{16, 0})}), 0);
    ASSERT_EQ(m.received().size(), 1u);
    EXPECT_EQ(m.read({record(20, {1})}, 1, true), 39110);
}

struct BoundCase {
    uint8_t type;
    size_t declared;
    bool refused;
};

// At the bound the reader waits for the rest; above it, it refuses after the first record and
// leaves the next one unread.
TEST(SpanningMessages, DeclaredLengthIsBoundedByTheMessageType) {
    const BoundCase cases[] = {
        {11, 100 * 1024, false}, {11, 100 * 1024 + 1, true}, {11, 0xFFFFFF, true},  // Certificate
        {13, 65793, false},      {13, 65794, true},                                 // CertificateRequest
        {1, 131396, false},      {1, 131397, true},                                 // ClientHello
        {14, 16384, false},      {14, 16385, true},          {20, 16385, true},     // ServerHelloDone, Finished
        {12, 16384, false},      {12, 16385, true},          {16, 16385, true},     // key exchanges
    };
    for (const BoundCase &k : cases) {
        MessageReading m;
        const Bytes next = record(22, Bytes(1000, 0x11));
        const int rc = m.read({record(22, message_header(k.type, k.declared) + Bytes(1000, 0x22)), next});
        const std::string what = std::to_string(k.type) + " declaring " + std::to_string(k.declared);
        if (k.refused) {
            EXPECT_EQ(rc, 39030) << what;
            EXPECT_EQ(m.link.toClient.bytes.size(), next.size()) << what;
        } else {
            EXPECT_EQ(rc, KVL_SSL_ERR_READ_WAIT) << what;
            EXPECT_TRUE(m.link.toClient.bytes.empty()) << what;
        }
    }
}

// Re-frames what one side sends: the first chunk for which `change` returns true is replaced.
void reframe(Endpoint &end, std::function<bool(Bytes &)> change) {
    auto done = std::make_shared<bool>(false);
    end.mutateOutgoing = [change, done](Bytes &chunk) {
        if (!*done) *done = change(chunk);
    };
}

// The server's flight ends with a ServerHelloDone that declares 8 bytes and spans two records of
// its own. The client does not read that body, so it accepts the message; the server's running
// hashes are set to the bytes as sent, and both Finished messages then agree, which holds only
// when the client hashes the message as it came.
TEST(SpanningMessages, ServerHelloDoneWithABodyIsAccepted) {
    Link link;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}));
    Bytes clientHello;
    link.clientEnd().mutateOutgoing = [&clientHello](Bytes &chunk) {
        if (clientHello.empty()) clientHello = chunk;
    };
    SslConnection &s = *server->connection;
    reframe(link.serverEnd(), [&](Bytes &chunk) {
        const Bytes payload(chunk.begin() + 5, chunk.end());
        if (chunk[0] != 22 || payload.size() < 4 || payload[payload.size() - 4] != 14) return false;
        const Bytes hello(payload.begin(), payload.end() - 4);  // ServerHello, Certificate
        const Bytes first = message_header(14, 8) + Bytes(4, 0xEE);
        const Bytes second = Bytes(4, 0xEE);
        chunk = record(22, hello) + record(22, first) + record(22, second);
        EXPECT_EQ(kssl::start_running_hashes(s), 0);
        for (const Bytes &sent : {Bytes(clientHello.begin() + 5, clientHello.end()), hello, first, second})
            kssl::add_bytes_to_running_hashes(s, sent);
        return true;
    });
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    EXPECT_EQ(client->connection->seen & kssl::kSeenServerHelloDone, kssl::kSeenServerHelloDone);
}

// The server's Finished spans two records, decrypted and protected again with the server's keys
// as the client holds them: ending with its record it completes the handshake; 4 bytes after it
// would begin a handshake message after the last one and are refused.
TEST(SpanningMessages, BytesAfterTheFinishedAreRefused) {
    for (const size_t after : {0, 4}) {
        Link link;
        CtxPtr client(make_client({0x0A})), server(make_server({0x0A}));
        SslConnection &c = *client->connection;
        reframe(link.serverEnd(), [&](Bytes &chunk) {
            if (chunk.size() < 11 || chunk[0] != 20) return false;
            CtxPtr reader(KVL_SSL_CreateCTX()), writer(KVL_SSL_CreateCTX());
            for (SslConnection *mirror : {reader->connection, writer->connection}) {
                mirror->params = c.params;
                mirror->server = c.server;  // the server's write side, before any record used it
            }
            reader->connection->role = kssl::Role::Client;
            writer->connection->role = kssl::Role::Server;
            kssl::Record finished{22, {3, 0}, Bytes(chunk.begin() + 11, chunk.end())};
            EXPECT_EQ(kssl::unprotect_record(*reader->connection, finished), 0);
            const Bytes &plain = finished.fragment;  // header and 36-byte body
            EXPECT_EQ(plain.size(), 40u);
            Bytes out(chunk.begin(), chunk.begin() + 6);  // the ChangeCipherSpec record
            for (const Bytes &part : {Bytes(plain.begin(), plain.begin() + 24),
                                      Bytes(plain.begin() + 24, plain.end()) + Bytes(after, 0xAB)}) {
                Bytes sealed;
                EXPECT_EQ(kssl::protect_record(*writer->connection, 22, part, sealed), 0);
                out = out +
                      Bytes{22, 3, 0, static_cast<uint8_t>(sealed.size() >> 8), static_cast<uint8_t>(sealed.size())};
                out = out + sealed;
            }
            chunk = out;
            return true;
        });
        const auto [rc, rs] = link.handshake(client.get(), server.get());
        EXPECT_EQ(rs, 0) << after;
        EXPECT_EQ(rc, after ? 39110 : 0) << after;
    }
}

}  // namespace
}  // namespace ssltest
