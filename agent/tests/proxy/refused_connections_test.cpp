// Connections refused at the cap: read until their browser closes, a failed read, the byte
// bound or the time bound, whichever comes first; a newcomer displaces the oldest.
#include "refused_connections.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Sockets = std::vector<SocketHandle>;

TEST(RefusedConnections, LeaveWhenTheBrowserClosesOrAReadFails) {
    RefusedConnections refused;
    EXPECT_EQ(refused.Add(7, 0), kNoSocket);
    EXPECT_EQ(refused.Add(8, 0), kNoSocket);
    EXPECT_FALSE(refused.CountRead(7, 500));  // the request: more may come
    EXPECT_TRUE(refused.CountRead(7, 0));     // closed by the browser
    EXPECT_TRUE(refused.CountRead(8, -1));
    EXPECT_EQ(refused.Waiting(), Sockets{});
    EXPECT_TRUE(refused.CountRead(9, 10));  // one that never waited is closed
}

TEST(RefusedConnections, LeaveAtTheByteBound) {
    RefusedConnections refused(RefusalBounds{.bytes = 1000});
    refused.Add(7, 0);
    EXPECT_FALSE(refused.CountRead(7, 600));
    EXPECT_FALSE(refused.CountRead(7, 399));
    EXPECT_TRUE(refused.CountRead(7, 1));
    EXPECT_EQ(refused.Waiting(), Sockets{});
}

TEST(RefusedConnections, LeaveAtTheTimeBoundOldestFirst) {
    RefusedConnections refused(RefusalBounds{.milliseconds = 2000});
    EXPECT_EQ(refused.NextExpiry(0), std::nullopt);
    refused.Add(7, 1000);
    refused.Add(8, 1500);
    EXPECT_EQ(refused.NextExpiry(1000), 2000u);
    EXPECT_EQ(refused.NextExpiry(2500), 500u);
    EXPECT_EQ(refused.TakeExpired(2999), Sockets{});
    EXPECT_EQ(refused.TakeExpired(3000), Sockets{7});
    EXPECT_EQ(refused.NextExpiry(3000), 500u);
    EXPECT_EQ(refused.NextExpiry(9000), 0u);  // late: at once
    EXPECT_EQ(refused.TakeExpired(9000), Sockets{8});
    EXPECT_EQ(refused.NextExpiry(9000), std::nullopt);
}

TEST(RefusedConnections, TimeBoundHoldsAcrossTheTickWrap) {
    RefusedConnections refused(RefusalBounds{.milliseconds = 2000});
    refused.Add(7, 0xFFFFFF00u);
    EXPECT_EQ(refused.NextExpiry(0x600u), 208u);  // 1,792 ms have passed
    EXPECT_EQ(refused.TakeExpired(0x600u), Sockets{});
    EXPECT_EQ(refused.TakeExpired(0x700u), Sockets{7});
}

TEST(RefusedConnections, ANewcomerDisplacesTheOldest) {
    RefusedConnections refused(RefusalBounds{.connections = 2});
    EXPECT_EQ(refused.Add(7, 0), kNoSocket);
    EXPECT_EQ(refused.Add(8, 1), kNoSocket);
    EXPECT_EQ(refused.Add(9, 2), SocketHandle{7});
    EXPECT_EQ(refused.Waiting(), (Sockets{8, 9}));
}

}  // namespace
