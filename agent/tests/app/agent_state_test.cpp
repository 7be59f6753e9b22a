#include <gtest/gtest.h>

#include "agent_state.h"

namespace {

struct RunModeCase {
    const char *commandLine;
    int expected;
};

constexpr RunModeCase kRunModeCases[] = {
    {"WEBBROWSER", kBrowserMode},
    {"webbrowser", kBrowserMode},
    {"WebBrowser", kBrowserMode},
    {" WEBBROWSER", kWebServiceMode},
    {"WEBBROWSER ", kWebServiceMode},
    {"WEBBROWSER x", kWebServiceMode},
    {"", kWebServiceMode},
    {"OSTREL_GONDALET", kWebServiceMode},
    {"WEBBROWSE", kWebServiceMode},
    {"\"WEBBROWSER\"", kWebServiceMode},
    {nullptr, kWebServiceMode},
};

TEST(RunMode, CommandLineComparedWholeIgnoringCase) {
    for (const auto &c : kRunModeCases)
        EXPECT_EQ(RunModeFromCommandLine(c.commandLine), c.expected) << (c.commandLine ? c.commandLine : "(null)");
}

TEST(WindowsFamily, FromVersionWord) {
    struct Case {
        DWORD version;
        int expected;
    };
    constexpr Case cases[] = {
        {0x1DB10106, kWindowsNt},  // NT 6.1
        {0x0A280105, kWindowsNt},  // NT 5.1
        {0xC0000A04, kWindows9x},  // 98
        {0x80000004, kWindows9x},  // 95
        {0x80000003, kWin32s},
    };
    for (const auto &c : cases) EXPECT_EQ(WindowsFamilyFromVersion(c.version), c.expected) << std::hex << c.version;
}

}  // namespace
