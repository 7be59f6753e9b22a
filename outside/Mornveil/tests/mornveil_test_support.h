// The install-folder fixture of Mornveil's tests, with the trusted-root list as strings.
#pragma once

#include <string>
#include <vector>

#include "Mornveil.h"
#include "cert_test_support.h"

namespace korvan::cert::testing {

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

}  // namespace korvan::cert::testing
