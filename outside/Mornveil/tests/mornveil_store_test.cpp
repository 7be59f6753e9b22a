// Mornveil's store with the install folder under a scratch "ProgramFiles": the trusted
// roots in name order, the key folder and the selection records.
#include <string>
#include <vector>

#include "Mornveil.h"
#include "cert_test_support.h"
#include "mornveil_test_support.h"

using namespace korvan::cert::testing;

namespace {

TEST_F(MornveilTest, TrustedRootsAreListedByName) {
    EXPECT_EQ(BNSTORE_GetTrustedRootCount(), 0);
    EXPECT_TRUE(roots().empty());
    for (const char *name : {"b.der", "a.der", "c.der"})
        write_bytes(dir_ / ("Brennic/Pelorin/certs/root/" + std::string(name)), {0x30, 0x00});
    ASSERT_TRUE(make_folders(dir_ / "Brennic/Pelorin/certs/root/folder"));
    EXPECT_EQ(BNSTORE_GetTrustedRootCount(), 3);
    const std::string folder = system_path(dir_ / "Brennic/Pelorin/certs/root/");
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

}  // namespace
