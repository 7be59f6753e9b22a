/*
 * Checks that RunSettings derives its receive and blocked-wait limits from the run mode, reads the
 * keep-alive switch through its pointer on every call, and that CurrentRunSettings copies the
 * process-wide RunMode and WindowsFamily along with the address of KeepAliveSwitch.
 */
#include "run_mode.h"

#include <gtest/gtest.h>

TEST(RunSettings, TimeLimitsFollowTheRunMode) {
    struct Case {
        int runMode;
        int receiveForFive;
        int blockedWait;
    };
    constexpr Case cases[] = {{kBrowserMode, 10, 60}, {kWebServiceMode, 30, 30}};
    for (const Case &c : cases) {
        RunSettings run;
        run.runMode = c.runMode;
        EXPECT_EQ(run.receiveLimitSeconds(5), c.receiveForFive) << c.runMode;
        EXPECT_EQ(run.blockedWaitSeconds(), c.blockedWait) << c.runMode;
        EXPECT_EQ(run.webServiceMode(), c.runMode == kWebServiceMode);
    }
    // A default RunSettings is expected to act as browser mode: 120 gives 240, just as 5 gives 10
    // in the table above.
    RunSettings browser;
    EXPECT_EQ(browser.receiveLimitSeconds(120), 240);
}

TEST(RunSettings, KeepAliveFollowsTheSwitchAfterTheSettingsWereTaken) {
    std::atomic<int32_t> keepAliveSwitch{1};
    RunSettings run;
    EXPECT_TRUE(run.keepAlive());  // no switch: on
    run.keepAliveSwitch = &keepAliveSwitch;
    EXPECT_TRUE(run.keepAlive());
    // keepAlive follows the switch's current value, so a change after the pointer was set still
    // shows.
    keepAliveSwitch = 0;
    EXPECT_FALSE(run.keepAlive());
}

TEST(RunSettings, CurrentSettingsAreTheProcessWideWords) {
    RunMode = kWebServiceMode;
    WindowsFamily = kWindows9x;
    const RunSettings run = CurrentRunSettings();
    // Changing the process-wide values after the copy proves the settings hold the values taken
    // earlier, not live ones.
    RunMode = kBrowserMode;
    WindowsFamily = kWindowsNt;
    EXPECT_EQ(run.runMode, kWebServiceMode);
    EXPECT_EQ(run.windowsFamily, kWindows9x);
    EXPECT_EQ(run.keepAliveSwitch, &KeepAliveSwitch);
}
