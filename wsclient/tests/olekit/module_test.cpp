// The kit's module count: live objects and server locks each keep the module in use, and
// the unload answer is S_OK only once the last of both is gone.
#include "olekit/module.h"

#include <gtest/gtest.h>

namespace {

TEST(ModuleUse, ObjectsAndServerLocksKeepTheModuleInUse) {
    ASSERT_EQ(olekit::CanUnloadNow(), S_OK);

    olekit::ObjectCreated();
    olekit::ObjectCreated();
    olekit::LockModule(true);
    olekit::ObjectDestroyed();
    olekit::ObjectDestroyed();
    EXPECT_EQ(olekit::CanUnloadNow(), S_FALSE);  // the lock still holds the module
    olekit::LockModule(false);
    EXPECT_EQ(olekit::CanUnloadNow(), S_OK);

    olekit::LockModule(true);
    olekit::ObjectCreated();
    olekit::LockModule(false);
    EXPECT_EQ(olekit::CanUnloadNow(), S_FALSE);  // the object still holds it
    olekit::ObjectDestroyed();
    EXPECT_EQ(olekit::CanUnloadNow(), S_OK);
}

}  // namespace
