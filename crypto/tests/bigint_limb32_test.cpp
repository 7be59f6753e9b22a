// The 32-bit Montgomery kernel of the i686 build, run on this host over the differential
// modular-exponentiation cases (Wine here can only run the 64-bit build).
#include "bigint_montgomery.h"
#include "bigint_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace bigint_test;

TEST(BigIntLimb32, ModExpCasesAgreeWithPythonIntegers) {
    std::ifstream in(BIGINT_CASES_FILE);
    ASSERT_TRUE(in);
    int cases = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream f(line);
        std::string op, base, e, m, want;
        f >> op;
        if (op != "modexp") continue;
        f >> base >> e >> m >> want;
        Big M = from_hex(m), B = from_hex(base), E = from_hex(e), r = make();
        if (!(M->words[0] & 1) || (M->used == 1 && M->words[0] == 1)) continue;
        korvan::bn::Montgomery32 mont;
        ASSERT_EQ(mont.init(M.get()), 0);
        if (E->used == 1 && E->words[0] == 0) continue;
        ASSERT_EQ(mont.exp(r.get(), B.get(), E.get()), 0);
        EXPECT_EQ(to_hex(r.get()), want) << line.substr(0, 120);
        ++cases;
    }
    EXPECT_GT(cases, 1000);
}
