// The cap on connection threads: connections past it are refused, and a place is given
// back when a connection ends or its thread could not start.
#include <gtest/gtest.h>

#include <utility>

#include "connection_gate.h"

namespace {

struct CapCase {
    int32_t configured;
    int32_t cap;
};

class ConnectionCap : public testing::TestWithParam<CapCase> {};

TEST_P(ConnectionCap, ConfiguredValueOrTheDefault) {
    EXPECT_EQ(ConnectionThreadCap(GetParam().configured), GetParam().cap);
}

INSTANTIATE_TEST_SUITE_P(Values, ConnectionCap,
                         testing::Values(CapCase{0, kDefaultMaxConnections}, CapCase{-3, kDefaultMaxConnections},
                                         CapCase{1, 1}, CapCase{40, 40}, CapCase{5000, 5000}));

TEST(ConnectionGate, DefaultStaysInsideTheThirtyTwoBitAddressSpace) {
    // 2 MB of stack reserved per thread, 2 GB in all, the program's own use beside them.
    EXPECT_LE(int64_t{kDefaultMaxConnections} * 2 * 1024 * 1024, int64_t{1} << 30);
}

TEST(ConnectionGate, RefusesAtTheCapAndTakesAgainOnceAPlaceIsGivenBack) {
    ConnectionGate gate;
    GatePlace first = gate.TryEnter(2);
    {
        GatePlace second = gate.TryEnter(2);
        EXPECT_TRUE(first && second);
        EXPECT_FALSE(gate.TryEnter(2));
        EXPECT_EQ(gate.running(), 2);
    }  // destroyed: given back
    EXPECT_EQ(gate.running(), 1);
    GatePlace again = gate.TryEnter(2);
    EXPECT_TRUE(again);
    again.Release();
    again.Release();  // once only
    EXPECT_EQ(gate.running(), 1);
    first.Release();
    EXPECT_EQ(gate.running(), 0);
}

TEST(ConnectionGate, AMovedPlaceIsGivenBackOnceByItsLastHolder) {
    ConnectionGate gate;
    GatePlace taken = gate.TryEnter(1);
    GatePlace holder;
    holder = std::move(taken);
    EXPECT_FALSE(taken);
    taken.Release();
    EXPECT_EQ(gate.running(), 1);
    GatePlace last(std::move(holder));
    holder = GatePlace();
    EXPECT_EQ(gate.running(), 1);
    last = gate.TryEnter(1);  // refused: the empty place replaces the held one and gives it back
    EXPECT_FALSE(last);
    EXPECT_EQ(gate.running(), 0);
}

}  // namespace
