#include <gtest/gtest.h>

#include "log_rules.h"
#include "mac_rules.h"
#include "settings.h"

namespace gondalet {
namespace {

TEST(Settings, SwitchesLookAtTheFirstCharacter) {
    for (const char *on : {"Y", "y", "Yes"}) EXPECT_TRUE(IsSwitchOn(on)) << on;
    for (const char *off : {"N", "", "n", " Y"}) EXPECT_FALSE(IsSwitchOn(off)) << off;
}

TEST(Settings, ZeroTimeOutMeansTheDefault) {
    EXPECT_EQ(ConnectionTimeout(0), 30000);
    EXPECT_EQ(ConnectionTimeout(-5), 30000);
    EXPECT_EQ(ConnectionTimeout(5000), 5000);
}

TEST(Settings, ConfigLinesMatchTheKeyAndABlank) {
    EXPECT_EQ(ConfigValueOfLine("SSLPort\t1443\r\n", "SSLPort"), "1443");
    EXPECT_EQ(ConfigValueOfLine("SSLPort   1443  \n", "SSLPort"), "1443");
    EXPECT_EQ(ConfigValueOfLine("SSLPort\n", "SSLPort"), std::nullopt);
    EXPECT_EQ(ConfigValueOfLine("SSLPortX 1", "SSLPort"), std::nullopt);
    EXPECT_EQ(ConfigValueOfLine("SSLPort ", "SSLPort"), "");
    EXPECT_EQ(ConfigValueOfLine("LogDir " + std::string(600, 'a'), "LogDir")->size(), 511u);
}

std::tm Day(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    return t;
}

TEST(LogRules, OneFileADayNamedByMonthAndDay) {
    EXPECT_EQ(LogFilePath("C:\\client\\", "Log", Day(2008, 12, 31)), "C:\\client\\Log\\Gondalet1231.log");
    EXPECT_EQ(LogFilePath("C:\\client\\", "Log", Day(2009, 1, 1)), "C:\\client\\Log\\Gondalet0101.log");
    EXPECT_EQ(LogLine(Day(2009, 1, 1), 42, "WS_Qualify()"), "2009/01/01-23:59:58 \tPID (42) WS_Qualify()\n");
}

TEST(LogRules, TracesMaskIdentityNumbers) {
    EXPECT_EQ(TraceableValue("sujinjaJuminNo", "8001011234567"), "800101*******");
    EXPECT_EQ(TraceableValue("ykiho", "12345678"), "12345678");
}

TEST(MacRules, TakesTheFirstActiveEthernetAdapter) {
    const std::vector<AdapterEntry> adapters{
        {{}, 6, "10.0.0.1"},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, 24, "127.0.0.1"},
        {{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, 6, "0.0.0.0"},
        {{0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e}, 6, "192.168.0.2"},
        {{0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, 6, "192.168.0.3"},
    };
    EXPECT_EQ(PickMacAddress(adapters), "00-1a-2b-3c-4d-5e");
    EXPECT_EQ(UpperCased(PickMacAddress(adapters)), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(PickMacAddress({{{0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff}, 6, "0.0.0.0"}}), "");
}

TEST(MacRules, LastBracedName) {
    EXPECT_EQ(LastBracedName("\"\\Device\\{A}\" \"\\Device\\{B-2}\""), "{B-2}");
    EXPECT_EQ(LastBracedName("no braces"), "");
}

}  // namespace
}  // namespace gondalet
