// The path search: verify files that hold several versions of one CA (one name, one key),
// of which only some end a good path, and mazes of same-name CAs that reach no trusted
// root. The chains are made at test time by make_alternate_chains.py; each case is also put
// to `openssl verify`.
#include <filesystem>
#include <fstream>
#include <string>

#include "Dravik.h"
#include "cert_files.h"
#include "cert_test_support.h"
#include "path_verify.h"
#include "unix_clock.h"

using namespace korvan::cert::testing;
using korvan::cert::kMaxPathsTried;
using korvan::cert::kMaxSignatureChecks;
using korvan::cert::PathSearchResult;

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

// Levels of CAs that share a name at each level, every one of which may have issued every
// one of the level below; the top level's root is not installed.
struct Maze {
    int levels, width;
    std::string shape() const { return std::to_string(levels) + "x" + std::to_string(width); }
    // What a search without bounds would spend on it.
    int pairs() const { return width + (levels - 1) * width * width; }
    int paths() const {
        int n = 1;
        for (int level = 0; level < levels; ++level) n *= width;
        return n;
    }
};

constexpr Maze kWholeMaze{3, 3};                  // within both budgets
constexpr Maze kLargeMazes[] = {{4, 4}, {2, 8}};  // past both

class AlternatePathsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new ScratchDir;
        std::ofstream rows(*dir_ / "alternates.txt");
        for (const auto &c : kCases) rows << c.name << '\t' << c.versions << '\n';
        rows.close();
        const auto script = std::filesystem::path(DRAVIK_CHAIN_SCRIPT).parent_path() / "make_alternate_chains.py";
        std::string command = "python3 '" + script.string() + "'";
        command += " " + kWholeMaze.shape();
        for (const Maze &maze : kLargeMazes) command += " " + maze.shape();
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
    // The path search's own account of a maze.
    static PathSearchResult search(const Maze &maze) {
        const std::string base = *dir_ / ("maze-" + maze.shape());
        const Blob chainText = read_bytes(base + "-chain.pem");
        const auto chain = korvan::cert::split_certificates(chainText);
        EXPECT_TRUE(chain && static_cast<int>(chain->size()) == maze.levels * maze.width);
        if (!chain) return {};
        return korvan::cert::search_and_judge_path(read_bytes(base + "-leaf.der"), *chain,
                                                   read_bytes(base + "-root.der"), korvan::cert::unix_time_now());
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
    for (const Maze &maze : {kWholeMaze, kLargeMazes[0], kLargeMazes[1]}) {
        SCOPED_TRACE(maze.shape());
        const std::string base = "maze-" + maze.shape();
        EXPECT_EQ(verify(base), KVL_PATH_ERR_ISSUER_NOT_FOUND);
        EXPECT_FALSE(openssl_accepts(base));
    }
}

// Each CA is reached by as many paths as there are CAs above it, and its issuers are the
// same on each: every pair's signature is checked once, and every path is tried.
TEST_F(AlternatePathsTest, EachSignatureOfAMazeIsCheckedOnce) {
    ASSERT_LE(kWholeMaze.pairs(), kMaxSignatureChecks);
    ASSERT_LE(kWholeMaze.paths(), kMaxPathsTried);
    const PathSearchResult result = search(kWholeMaze);
    EXPECT_EQ(result.result, KVL_PATH_ERR_ISSUER_NOT_FOUND);
    EXPECT_EQ(result.signatureChecks, kWholeMaze.pairs());
    EXPECT_EQ(result.pathsTried, kWholeMaze.paths());
}

TEST_F(AlternatePathsTest, TheBudgetsEndTheSearchOfALargerMaze) {
    for (const Maze &maze : kLargeMazes) {
        SCOPED_TRACE(maze.shape());
        ASSERT_GT(maze.pairs(), kMaxSignatureChecks);
        ASSERT_GT(maze.paths(), kMaxPathsTried);
        const PathSearchResult result = search(maze);
        EXPECT_EQ(result.result, KVL_PATH_ERR_ISSUER_NOT_FOUND);
        EXPECT_LE(result.signatureChecks, kMaxSignatureChecks);
        EXPECT_LE(result.pathsTried, kMaxPathsTried);
        EXPECT_TRUE(result.signatureChecks == kMaxSignatureChecks || result.pathsTried == kMaxPathsTried);
    }
}

}  // namespace
