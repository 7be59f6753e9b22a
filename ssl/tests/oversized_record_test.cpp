// A protected record may carry up to 2,048 bytes of MAC and padding, but its plaintext stays
// within 16,384 bytes.
#include <gtest/gtest.h>

#include <memory>

#include "key_schedule.h"
#include "support/memory_link.h"

namespace ssltest {
namespace {

using CtxPtr = std::unique_ptr<CTX, CtxDeleter>;

int read_protected_record_of(size_t plaintextLength) {
    Link link;
    CtxPtr client(make_client({0x0A})), server(make_server({0x0A}));
    if (link.handshake(client.get(), server.get()) != std::make_pair(0, 0)) return -1;
    // Protect the record the way the client would, bypassing its own 16,347-byte limit.
    Bytes wire{23, 3, 0, 0, 0};
    const Bytes plaintext(plaintextLength, 0x61);
    if (kssl::protect_record(*client->connection, 23, plaintext, wire) != 0) return -1;
    wire[3] = static_cast<uint8_t>((wire.size() - 5) >> 8);
    wire[4] = static_cast<uint8_t>(wire.size() - 5);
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

}  // namespace
}  // namespace ssltest
