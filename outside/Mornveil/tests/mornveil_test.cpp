// Mornveil's store with the install folder under a scratch "ProgramFiles", and the
// server-certificate check of the agent played through Mornveil, Talwen and Dravik:
// every trusted root in list order until one accepts the chain.
#include <cstdlib>
#include <string>
#include <vector>

#include "Dravik.h"
#include "Mornveil.h"
#include "Talwen.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

class MornveilTest : public InstallFolderTest {
protected:
    std::vector<std::string> roots() {
        std::vector<std::string> paths;
        char **list = BNSTORE_GetTrustedRootList();
        EXPECT_NE(list, nullptr);
        for (char **entry = list; entry && *entry; ++entry) paths.push_back(*entry);
        BNSTORE_FreeTrustedRootList(list);
        return paths;
    }
};

TEST_F(MornveilTest, TrustedRootsAreListedByName) {
    EXPECT_EQ(BNSTORE_GetTrustedRootCount(), 0);
    EXPECT_TRUE(roots().empty());
    for (const char *name : {"b.der", "a.der", "c.der"}) write_bytes(dir_ / ("Brennic/Pelorin/certs/root/" + std::string(name)), {0x30, 0x00});
    ASSERT_TRUE(run(dir_, "mkdir Brennic/Pelorin/certs/root/folder"));
    EXPECT_EQ(BNSTORE_GetTrustedRootCount(), 3);
    const std::string folder = dir_ / "Brennic/Pelorin/certs/root/";
    EXPECT_EQ(roots(), (std::vector<std::string>{folder + "a.der", folder + "b.der", folder + "c.der"}));
}

TEST_F(MornveilTest, KeyFolderAndSelectionRecords) {
    ASSERT_EQ(BNSTORE_SetKeyDir("C:\\KorvanSSL\\Key\\"), 0);
    char buffer[64];
    ASSERT_EQ(BNSTORE_GetKeyDir(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "C:\\KorvanSSL\\Key\\");
    EXPECT_EQ(BNSTORE_GetKeyDir(buffer, 4), -1);
    CertSelection *selection = BNSTORE_NewSelection();
    ASSERT_NE(selection, nullptr);
    selection->certificate = static_cast<unsigned char *>(KVL_calloc(1, 100));
    selection->privateKey = static_cast<unsigned char *>(KVL_calloc(1, 600));
    selection->privateKeyLength = 600;
    EXPECT_EQ(BNSTORE_FreeSelection(selection), 0);  // the sanitizer reports anything left behind
    EXPECT_EQ(BNSTORE_FreeSelection(nullptr), 0);
}

TEST_F(MornveilTest, ServerCheckTriesEachRootUntilOneAccepts) {
    ASSERT_TRUE(run(dir_, std::string("sh '") + DRAVIK_CHAIN_SCRIPT + "'"));
    // "1-other.der" sorts first and fails (same name, other key); "2-root.der" accepts.
    ASSERT_TRUE(run(dir_, "cp otherroot.der Brennic/Pelorin/certs/root/1-other.der && "
                          "cp root.der Brennic/Pelorin/certs/root/2-root.der && "
                          "cp inter.pem Brennic/Pelorin/certs/verify.pem"));
    DecodedCertificate leaf(read_bytes(dir_ / "leaf-sha256.der"));
    ASSERT_NE(leaf.get(), nullptr);
    char *verifyFile = BNKW_GetVerifyFilePath();
    ASSERT_NE(verifyFile, nullptr);
    std::vector<int> results;
    const std::vector<std::string> list = roots();
    for (const auto &root : list) {
        results.push_back(KVL_VerifyCertPathEx(leaf.get(), "any-policy", verifyFile, root.c_str(), nullptr, 0, 0, 0, 0, 0));
        if (results.back() == 0) break;
    }
    BNKW_MemFree(verifyFile);
    EXPECT_EQ(results, (std::vector<int>{KVL_PATH_ERR_SIGNATURE, 0}));
}

}  // namespace
