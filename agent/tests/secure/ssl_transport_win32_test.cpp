// The SSL library's socket transport, over a loopback socket pair.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <string>

#include "loopback_win32.h"
#include "ssl_client.h"

namespace {

TEST(SslTransport, RefusesToSendOnceTheHandshakeLostItsRandomBytes) {
    Winsock winsock;
    SocketPair pair;
    const unsigned char hello[] = "hello";
    RandomFailedOnThisThread() = true;
    EXPECT_EQ(ssl_send(static_cast<int>(pair.ours.get()), hello, 5), -1);
    RandomFailedOnThisThread() = false;
    EXPECT_EQ(ssl_send(static_cast<int>(pair.ours.get()), hello, 5), 5);
    unsigned char got[8] = {};
    EXPECT_EQ(ssl_recv(static_cast<int>(pair.theirs.get()), got, sizeof got), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got), 5), "hello");
}

}  // namespace
