// Every test program of the agent runs with a Program Files folder of its own. The code
// under test logs into, and reads from, the install folder beneath it; the shared one is
// where the end-to-end tests install the agent while these programs run beside them, and
// lines logged there would land in those tests' logs and folders.
#include <gtest/gtest.h>

#include <optional>

#include "test_support.h"

namespace {

class PrivateProgramFiles : public testing::Environment {
public:
    void SetUp() override {
        kept_.emplace("ProgramFiles");
        folder_.emplace();
        core_test::set_environment("ProgramFiles", folder_->path().string().c_str());
    }
    void TearDown() override {
        kept_.reset();
        folder_.reset();
    }

private:
    std::optional<core_test::KeptEnvironmentValue> kept_;
    std::optional<core_test::ScratchFolder> folder_;
};

[[maybe_unused]] testing::Environment *const privateProgramFiles =
    testing::AddGlobalTestEnvironment(new PrivateProgramFiles);

}  // namespace
