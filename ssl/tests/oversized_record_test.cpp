// Protected records of the edge sizes, built with the sender's keys past what its own Write
// would send: a plaintext stays within 16,384 bytes (a record may add up to 2,048 bytes of MAC
// and padding), and an empty one is legal.
#include <gtest/gtest.h>

#include <memory>

#include "key_schedule.h"
#include "support/memory_link.h"

namespace ssltest {
namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;

// An application-data record of plaintext protected as the client would protect it.
Bytes protected_record(CTX *client, const Bytes &plaintext) {
    Bytes wire{23, 3, 0, 0, 0};
    if (kssl::protect_record(*client->connection, 23, plaintext, wire) != 0) return {};
    wire[3] = static_cast<uint8_t>((wire.size() - 5) >> 8);
    wire[4] = static_cast<uint8_t>(wire.size() - 5);
    return wire;
}

int read_protected_record_of(size_t plaintextLength) {
    Link link;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}));
    if (link.handshake(client.get(), server.get()) != std::make_pair(0, 0)) return -1;
    const Bytes wire = protected_record(client.get(), Bytes(plaintextLength, 0x61));
    if (wire.empty()) return -1;
    link.toServer.bytes.assign(wire.begin(), wire.end());
    Bytes buffer(20000);
    int count = 0;
    const int rc = KVL_SSL_Read(server.get(), buffer.data(), &count, static_cast<int>(buffer.size()));
    return rc == 0 ? count : rc;
}

TEST(ProtectedRecords, PlaintextOf16384BytesIsAcceptedAboveIsNot) {
    EXPECT_EQ(read_protected_record_of(16384), 16384);  // 16,416 bytes on the wire
    EXPECT_EQ(read_protected_record_of(16385), 39030);
}

TEST(ProtectedRecords, EmptyRecordIsSkippedNotTakenForTheClose) {
    Link link;
    CtxPtr client(make_client({0x6D})), server(make_server({0x6D}));
    ASSERT_EQ(link.handshake(client.get(), server.get()), std::make_pair(0, 0));
    const Bytes empty = protected_record(client.get(), {});
    ASSERT_EQ(empty.size(), 5u + 32);  // 20 MAC bytes, padded to two blocks
    const Bytes data = protected_record(client.get(), {7, 8, 9});
    link.toServer.bytes.assign(empty.begin(), empty.end());
    link.toServer.bytes.insert(link.toServer.bytes.end(), data.begin(), data.end());
    unsigned char buffer[8];
    int count = 0;
    ASSERT_EQ(KVL_SSL_Read(server.get(), buffer, &count, sizeof buffer), 0);
    EXPECT_EQ(Bytes(buffer, buffer + count), Bytes({7, 8, 9}));
}

}  // namespace
}  // namespace ssltest
