// The path search: verify files that hold several versions of one CA (one name, one key),
// of which only some end a good path, and mazes of same-name CAs that reach no trusted
// root. The chains are made at test time by make_alternate_chains.py; each case is also put
// to `openssl verify`.
#include <filesystem>
#include <fstream>
#include <string>

#include "Dravik.h"
#include "cert_test_support.h"

using namespace korvan::cert::testing;

namespace {

struct AlternateCase {
    const char *name;
    const char *versions;  // the CA's versions in the verify file, as make_alternate_chains.py reads them
    int expected;
    bool opensslAccepts;  // OpenSSL follows the first version whose dates are good and tries no other
};

constexpr int kOk = 0;

const AlternateCase kCases[] = {
    // One version ends a good path, wherever it stands.
    {"cross-first", "cross issued", kOk, false},
    {"cross-last", "issued cross", kOk, true},
    {"expired-first", "expired issued", kOk, true},
    {"expired-last", "issued expired", kOk, true},
    {"excluding-first", "excluding issued", kOk, false},
    {"excluding-last", "issued excluding", kOk, true},
    // No version is usable: the reason of the path that came furthest. A path that reached
    // the root beats one left without an issuer; of two that reached it, the one tried first,
    // the version valid now.
    {"cross-only", "cross", KVL_PATH_ERR_ISSUER_NOT_FOUND, false},
    {"cross-expired", "cross expired", KVL_PATH_ERR_EXPIRED, false},
    {"expired-cross", "expired cross", KVL_PATH_ERR_EXPIRED, false},
    {"expired-excluding", "expired excluding", KVL_PATH_ERR_NAME_CONSTRAINTS, false},
    {"excluding-expired", "excluding expired", KVL_PATH_ERR_NAME_CONSTRAINTS, false},
};

// Levels x CAs of one name at each level.
const char *const kMazes[] = {"3x3", "4x4", "2x8"};

class AlternatePathsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        std::ofstream rows(*dir_ / "alternates.txt");
        for (const auto &c : kCases) rows << c.name << '\t' << c.versions << '\n';
        rows.close();
        const auto script = std::filesystem::path(DRAVIK_CHAIN_SCRIPT).parent_path() / "make_alternate_chains.py";
        std::string command = "python3 '" + script.string() + "'";
        for (const char *maze : kMazes) command += std::string(" ") + maze;
        ASSERT_TRUE(run(*dir_, command));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // Dravik's result for base-leaf over base-chain.pem and base-root; beside it, whether
    // `openssl verify` accepts the same files.
    static int verify(const std::string &base) {
        DecodedCertificate leaf(read_bytes(*dir_ / (base + "-leaf.der")));
        EXPECT_NE(leaf.get(), nullptr);
        if (!leaf.get()) return -1;
        const std::string verifyFile = *dir_ / (base + "-chain.pem"), rootFile = *dir_ / (base + "-root.der");
        return KVL_VerifyCertPathEx(leaf.get(), "any-policy", verifyFile.c_str(), rootFile.c_str(), nullptr, 0, 0, 0, 0,
                                    0);
    }
    static bool openssl_accepts(const std::string &base) {
        return run(*dir_, "openssl verify -CAfile " + base + "-root.pem -untrusted " + base + "-chain.pem " + base +
                              "-leaf.pem");
    }
    static ScratchDir *dir_;
};
ScratchDir *AlternatePathsTest::dir_ = nullptr;

TEST_F(AlternatePathsTest, ResultsMatchTheCaseAndOpenSslVerify) {
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(verify(c.name), c.expected);
        EXPECT_EQ(openssl_accepts(c.name), c.opensslAccepts);
    }
}

TEST_F(AlternatePathsTest, MazesThatReachNoRootAreRefused) {
    for (const char *maze : kMazes) {
        SCOPED_TRACE(maze);
        const std::string base = std::string("maze-") + maze;
        EXPECT_EQ(verify(base), KVL_PATH_ERR_ISSUER_NOT_FOUND);
        EXPECT_FALSE(openssl_accepts(base));
    }
}

}  // namespace
