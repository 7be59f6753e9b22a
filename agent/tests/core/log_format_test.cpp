#include "log_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

TEST(LogFormat, LevelNames) {
    const std::pair<int, const char *> cases[] = {
        {0, "FATAL"}, {1, "WARNING"}, {2, "INFO"}, {3, "TRACE"}, {4, "ProcessID & Thread ID"},
        {5, "LOG"},   {-1, "LOG"},    {99, "LOG"},
    };
    for (const auto &[level, name] : cases) EXPECT_STREQ(LogLevelName(level), name) << level;
}

TEST(LogFormat, LevelFilterIsSigned) {
    struct FilterCase {
        int logLevel, level;
        bool passes;
    };
    const FilterCase cases[] = {
        {0, 0, true}, {0, 1, false},  {0, -1, true},  {0, -7, true},  {3, 3, true}, {3, 4, false},
        {4, 4, true}, {-1, 0, false}, {-1, -1, true}, {-1, -2, true}, {3, 0, true}, {3, 99, false},
    };
    for (const FilterCase &c : cases)
        EXPECT_EQ(LogLevelPasses(c.level, c.logLevel), c.passes) << c.logLevel << " " << c.level;
}

TEST(LogFormat, LogLineLayout) {
    const LocalTime time{2026, 11, 5, 7, 8, 9};
    EXPECT_EQ(FormatLogLine(3, time, 1234, "INFO", "listener up"),
              "[   3]2026/11/05 07:08:09 PID (1234) (INFO) listener up\n");
    EXPECT_EQ(FormatLogLine(12345, LocalTime{2027, 1, 15, 23, 59, 0}, 7, "ProcessID & Thread ID", ""),
              "[12345]2027/01/15 23:59:00 PID (7) (ProcessID & Thread ID) \n");
}

TEST(LogFormat, SslHeaderLineLayout) {
    EXPECT_EQ(FormatSslHeaderLine(LocalTime{2026, 3, 4, 5, 6, 7}, 42, "(C->S)"),
              "2026/03/04 05:06:07 PID (42) (LOG_SSL) (C->S)\n");
}

TEST(LogFormat, DailyNamesHaveNoLeadingZeros) {
    EXPECT_EQ(DailyLogPath("C:\\PF\\Brennic\\Pelorin\\log\\", "Pelorin", LocalTime{2026, 3, 4, 0, 0, 0}),
              "C:\\PF\\Brennic\\Pelorin\\log\\Pelorin202634.Log");
    // Both dates write year, then "115".
    const std::string november = DailyLogPath("", "Pelorin", LocalTime{2026, 11, 5, 0, 0, 0});
    const std::string january = DailyLogPath("", "Pelorin", LocalTime{2026, 1, 15, 0, 0, 0});
    EXPECT_EQ(november, "Pelorin2026115.Log");
    EXPECT_EQ(january, november);
    EXPECT_EQ(SslLogPath("L\\", "Pelorin", LocalTime{2026, 12, 31, 0, 0, 0}, 4242), "L\\Pelorin20261231SSL[4242].Log");
}

TEST(LogFormat, MessagesAreCutToTheirBuffer) {
    const auto format = [](int capacity, const char *text, ...) {
        va_list arguments;
        va_start(arguments, text);
        std::string message = FormatLogMessage(capacity, text, arguments);
        va_end(arguments);
        return message;
    };
    const std::string longText(20000, 'm');
    EXPECT_EQ(format(kLogMessageSize, "%s", longText.c_str()).size(), 10239u);
    EXPECT_EQ(format(kSslMessageSize, "%s", longText.c_str()).size(), 1023u);
    EXPECT_EQ(format(kTraceMessageSize, "%s", longText.c_str()).size(), 8191u);
    EXPECT_EQ(format(16, "%d-%s", 12, "ab"), "12-ab");
    EXPECT_EQ(format(16, "%s", ""), "");
}

std::vector<unsigned char> bytes_from(int first, int count) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<unsigned char>(first + i));
    return bytes;
}

TEST(LogFormat, HexDumpCases) {
    struct DumpCase {
        const char *name;
        std::vector<unsigned char> bytes;
        std::string dump;
    };
    const std::string blanks12(36, ' ');
    const std::vector<DumpCase> cases = {
        {"empty", {}, ""},
        {"one printable byte", {'A'}, "   0000 - 41:" + std::string(45, ' ') + "\tA\n"},
        {"control, DEL and high bytes are dots",
         {0x00, 0x1F, 0x20, 0x7E, 0x7F, 0x80, 0xFF},
         "   0000 - 00:1f:20:7e:7f:80:ff:" + std::string(27, ' ') + "\t.. ~...\n"},
        {"exactly sixteen", bytes_from('a', 16),
         "   0000 - 61:62:63:64:65:66:67:68:69:6a:6b:6c:6d:6e:6f:70:\tabcdefghijklmnop\n"},
        {"twenty bytes make two lines", bytes_from('0', 20),
         "   0000 - 30:31:32:33:34:35:36:37:38:39:3a:3b:3c:3d:3e:3f:\t0123456789:;<=>?\n"
         "   0010 - 40:41:42:43:" +
             blanks12 + "\t@ABC\n"},
    };
    for (const DumpCase &c : cases) EXPECT_EQ(HexDump(c.bytes), c.dump) << c.name;
}

TEST(LogFormat, HexDumpOffsetsCountInHex) {
    const std::string dump = HexDump(std::vector<unsigned char>(16 * 300 + 1, 'z'));
    EXPECT_NE(dump.find("\n   00f0 - "), std::string::npos);
    EXPECT_NE(dump.find("\n   12c0 - 7a:" + std::string(45, ' ') + "\tz\n"), std::string::npos);
    EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 301);
}

TEST(LogFormat, SslRecordLine) {
    const unsigned char version[2] = {0x03, 0x00};
    const unsigned char length[2] = {0x01, 0xAB};
    EXPECT_EQ(SslRecordLine(0x16, version, length), "SSL_Record : CT(16) V(03:00) L(01:AB)\n");
}

}  // namespace
