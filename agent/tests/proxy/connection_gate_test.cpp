// The cap on connection threads: connections past it are refused, and a place is given
// back when a connection ends or its thread could not start.
#include <gtest/gtest.h>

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

TEST(ConnectionGate, RefusesAtTheCapAndTakesAgainOnceOneLeaves) {
    struct Step {
        bool enter;  // else leave
        bool admitted;
        int32_t running;
    } steps[] = {
        {true, true, 1},  {true, true, 2},   {true, false, 2},  {false, false, 1}, {true, true, 2},
        {true, false, 2}, {false, false, 1}, {false, false, 0}, {true, true, 1},
    };
    ConnectionGate gate;
    for (const Step &step : steps) {
        if (step.enter)
            EXPECT_EQ(gate.TryEnter(2), step.admitted);
        else
            gate.Leave();
        EXPECT_EQ(gate.running(), step.running);
    }
}

}  // namespace
