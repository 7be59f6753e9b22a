// Handshake messages that span records: bytes after a message's end stay with it and its own
// checks judge them, and the length a message may declare is bounded by its type.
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
    int read(const std::vector<Bytes> &records) {
        client->user = link.clientUser;
        for (const Bytes &r : records) link.toClient.bytes.insert(link.toClient.bytes.end(), r.begin(), r.end());
        return kssl::read_messages(*client->connection, 5, false);
    }
    const std::vector<kssl::Message> &received() { return client->connection->received; }
};

TEST(SpanningMessages, BytesAfterTheEndStayWithTheMessage) {
    const Bytes finished(36, 0x3C);
    for (const size_t after : {0, 4}) {
        MessageReading m;
        const Bytes first = message_header(20, 36) + Bytes(finished.begin(), finished.begin() + 20);
        const Bytes second = Bytes(finished.begin() + 20, finished.end()) + Bytes(after, 0xAB);
        ASSERT_EQ(m.read({record(22, first), record(22, second)}), 0) << after;
        ASSERT_EQ(m.received().size(), 1u);
        EXPECT_EQ(m.received()[0].type, 20);
        EXPECT_EQ(m.received()[0].body, finished + Bytes(after, 0xAB));
        EXPECT_EQ(m.received()[0].trailing, after);
    }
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

// The server's flight ends with a ServerHelloDone that declares 8 bytes, spans two records of
// its own and has 4 more bytes after it. The client does not read that body, so it accepts the message; the
// server's running hashes are set to the bytes as sent, and both Finished messages then agree,
// which holds only when the client hashes the message as it came.
TEST(SpanningMessages, PaddedServerHelloDoneIsAccepted) {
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
        const Bytes second = Bytes(4, 0xEE) + Bytes(4, 0xAB);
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
// as the client holds them: ending with its record it completes the handshake; with 4 bytes
// after it the Finished check refuses it.
TEST(SpanningMessages, PaddedFinishedFailsItsOwnCheck) {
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
        EXPECT_EQ(rc, after ? 39140 : 0) << after;
    }
}

}  // namespace
}  // namespace ssltest
