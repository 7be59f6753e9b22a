// The server-certificate check of the agent played through Mornveil, Talwen and Dravik,
// with the install folder under a scratch "ProgramFiles": every trusted root in list order
// until one accepts the chain.
#include <cstdlib>
#include <string>
#include <vector>

#include "Dravik.h"
#include "Mornveil.h"
#include "Talwen.h"
#include "cert_test_support.h"
#include "mornveil_test_support.h"

using namespace korvan::cert::testing;

namespace {

TEST_F(MornveilTest, ServerCheckTriesEachRootUntilOneAccepts) {
    ASSERT_TRUE(run(dir_, std::string("sh '") + DRAVIK_CHAIN_SCRIPT + "'"));
    // "1-other.der" sorts first and fails (same name, other key); "2-root.der" accepts.
    ASSERT_TRUE(run(dir_,
                    "cp otherroot.der Brennic/Pelorin/certs/root/1-other.der && "
                    "cp root.der Brennic/Pelorin/certs/root/2-root.der && "
                    "cp inter.pem Brennic/Pelorin/certs/verify.pem"));
    DecodedCertificate leaf(read_bytes(dir_ / "leaf-sha256.der"));
    ASSERT_NE(leaf.get(), nullptr);
    char *verifyFile = BNKW_GetVerifyFilePath();
    ASSERT_NE(verifyFile, nullptr);
    std::vector<int> results;
    const std::vector<std::string> list = roots();
    for (const auto &root : list) {
        results.push_back(
            KVL_VerifyCertPathEx(leaf.get(), "any-policy", verifyFile, root.c_str(), nullptr, 0, 0, 0, 0, 0));
        if (results.back() == 0) break;
    }
    BNKW_MemFree(verifyFile);
    EXPECT_EQ(results, (std::vector<int>{KVL_PATH_ERR_SIGNATURE, 0}));
}

}  // namespace
