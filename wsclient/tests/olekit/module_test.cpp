// The kit's module count: objects and server locks keep the module in use, and the unused
// handler runs each time the last of them goes away.
#include "olekit/module.h"

#include <gtest/gtest.h>

namespace {

int g_unusedCalls = 0;
void CountUnused() {
    ++g_unusedCalls;
}

TEST(ModuleUse, TheUnusedHandlerRunsWhenTheLastObjectAndLockAreGone) {
    olekit::SetUnusedHandler(CountUnused);
    ASSERT_EQ(olekit::CanUnloadNow(), S_OK);

    olekit::ObjectCreated();
    olekit::ObjectCreated();
    olekit::LockModule(true);
    olekit::ObjectDestroyed();
    olekit::ObjectDestroyed();
    EXPECT_EQ(g_unusedCalls, 0);  // the lock still holds the module
    EXPECT_EQ(olekit::CanUnloadNow(), S_FALSE);
    olekit::LockModule(false);
    EXPECT_EQ(g_unusedCalls, 1);
    EXPECT_EQ(olekit::CanUnloadNow(), S_OK);

    // Each time in use ends once.
    olekit::LockModule(true);
    olekit::ObjectCreated();
    olekit::LockModule(false);
    EXPECT_EQ(g_unusedCalls, 1);
    olekit::ObjectDestroyed();
    EXPECT_EQ(g_unusedCalls, 2);

    olekit::SetUnusedHandler(nullptr);
    olekit::ObjectCreated();
    olekit::ObjectDestroyed();
    EXPECT_EQ(g_unusedCalls, 2);
}

}  // namespace
