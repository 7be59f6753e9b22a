// The logs as files: the install folder comes from the "ProgramFiles" environment value.
#include "log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <atomic>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent_config.h"
#include "log_format.h"
#include "system.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

class LogFiles : public ::testing::Test {
protected:
    void SetUp() override {
        core_test::set_environment("ProgramFiles", scratch_.path().string().c_str());
        fs::create_directories(log_folder());
        log_init_names(log_dir_setting().c_str(), "Pelorin");
    }
    void TearDown() override {
        log_close_files();  // the scratch folder goes with its log
    }

    fs::path log_folder() const { return scratch_.path() / "Brennic" / "Pelorin" / "log"; }
    fs::path daily_log() const {
        const LocalTime now = SystemLocalTime();
        return log_folder() / DailyLogPath("", "Pelorin", now);
    }
    fs::path registration_log() const { return log_folder() / "Log_ProcessID.txt"; }
    fs::path ssl_log() const { return log_folder() / SslLogPath("", "Pelorin", SystemLocalTime(), SystemThreadId()); }
    // The LogDir setting naming scratch/"logdir": Windows adds its own drive in front.
    std::string log_dir_setting() const {
        const fs::path folder = scratch_.path() / "logdir";
        return folder.string().substr(folder.root_name().string().size());
    }
    fs::path log_dir() const { return scratch_.path() / "logdir"; }

    std::vector<std::string> daily_levels() const { return levels_in(daily_log()); }

    static std::vector<std::string> levels_in(const fs::path &file) {
        std::vector<std::string> levels;
        const std::string text = core_test::read_text(file);
        static const std::regex level(R"(\) \(([^)]+)\) )");
        for (auto match = std::sregex_iterator(text.begin(), text.end(), level); match != std::sregex_iterator();
             ++match)
            levels.push_back((*match)[1]);
        return levels;
    }

    core_test::KeptEnvironmentValue programFiles_{"ProgramFiles"};
    core_test::ScratchFolder scratch_;
};

TEST_F(LogFiles, LevelFilterPicksTheLinesAndTheFile) {
    struct FilterCase {
        int logLevel;
        std::vector<std::string> daily;
        bool registration;
    };
    const std::vector<FilterCase> cases = {
        {-1, {"LOG"}, false},
        {0, {"LOG", "FATAL"}, false},
        {3, {"LOG", "FATAL", "WARNING", "INFO", "TRACE"}, false},
        {4, {"LOG", "FATAL", "WARNING", "INFO", "TRACE"}, true},
        {5, {"LOG", "FATAL", "WARNING", "INFO", "TRACE", "LOG"}, true},
    };
    for (const FilterCase &c : cases) {
        fs::remove(daily_log());
        fs::remove(registration_log());
        log_init_dir(c.logLevel);
        for (int level : {-1, 0, 1, 2, 3, 4, 5}) log_write(level, "level %d", level);
        EXPECT_EQ(daily_levels(), c.daily) << "LogLevel " << c.logLevel;
        EXPECT_EQ(fs::exists(registration_log()), c.registration) << "LogLevel " << c.logLevel;
        if (c.registration) {
            EXPECT_EQ(levels_in(registration_log()), std::vector<std::string>{"ProcessID & Thread ID"});
        }
    }
}

TEST_F(LogFiles, LineLayoutWithThreadAndRegistrationCount) {
    log_init_dir(4);
    log_write(2, "first %s", "line");
    log_write(4, "[WM_PROXY_START] AutoCloseEnable : [%d] InsertPID(%d, %d);", 1, 300, 301);
    log_write(0, "after %d", 1);

    const std::string thread = std::to_string(SystemThreadId());
    const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)";
    const std::string daily = core_test::read_text(daily_log());
    std::smatch first, second;
    const std::regex info("^\\[ *(\\d+)\\]" + stamp + " PID \\(" + thread + "\\) \\(INFO\\) first line\n");
    ASSERT_TRUE(std::regex_search(daily, first, info)) << daily;
    const int count = std::stoi(first[1]);
    const std::regex fatal("\n\\[ *" + std::to_string(count + 1) + "\\]" + stamp + " PID \\(" + thread +
                           "\\) \\(FATAL\\) after 1\n$");
    EXPECT_TRUE(std::regex_search(daily, second, fatal)) << daily;

    char width[16];
    std::snprintf(width, sizeof width, "[%4d]", count + 1);
    const std::string registration = core_test::read_text(registration_log());
    EXPECT_EQ(registration.rfind(width, 0), 0u) << registration;
    EXPECT_NE(
        registration.find(" PID (" + thread +
                          ") (ProcessID & Thread ID) [WM_PROXY_START] AutoCloseEnable : [1] InsertPID(300, 301);\n"),
        std::string::npos)
        << registration;
}

// Many threads at once: every line arrives whole and once, each thread's in its order,
// and each is in the file by the time log_write returns.
TEST_F(LogFiles, LinesOfManyThreadsArriveWholeAndInOrder) {
    log_init_dir(3);
    constexpr int kThreads = 8, kLines = 400;
    std::vector<std::thread> threads;
    std::atomic<bool> seenEachOwn{true};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kLines; ++i) {
                log_write(2, "thread %d line %d %s", t, i, std::string(static_cast<std::size_t>(i % 97), 'x').c_str());
                if (i % 100 == 99) {
                    const std::string mark = "thread " + std::to_string(t) + " line " + std::to_string(i) + " ";
                    if (core_test::read_text(daily_log()).find(mark) == std::string::npos) seenEachOwn = false;
                }
            }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_TRUE(seenEachOwn);

    std::vector<int> next(kThreads, 0);
    int lines = 0;
    std::istringstream text(core_test::read_text(daily_log()));
    static const std::regex line(R"(^\[ *\d+\]\S+ \S+ PID \(\d+\) \(INFO\) thread (\d+) line (\d+) (x*)$)");
    for (std::string read; std::getline(text, read);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(read, m, line)) << read;
        const int t = std::stoi(m[1]), i = std::stoi(m[2]);
        ASSERT_EQ(i, next[t]) << read;
        ASSERT_EQ(m[3].length(), i % 97) << read;
        ++next[t];
        ++lines;
    }
    EXPECT_EQ(lines, kThreads * kLines);
}

TEST_F(LogFiles, RegistrationCountMovesEvenWhenTheFileCannotBeOpened) {
    log_init_dir(4);
    log_write(2, "before");
    log_close_files();
    fs::remove_all(log_folder());
    log_write(4, "lost");
    fs::create_directories(log_folder());
    log_write(2, "after");
    const std::string daily = core_test::read_text(daily_log());
    std::smatch match;
    ASSERT_TRUE(std::regex_search(daily, match, std::regex(R"(^\[ *(\d+)\].*after\n$)"))) << daily;
    EXPECT_GE(std::stoi(match[1]), 1);
    log_write(4, "kept");
    const std::string registration = core_test::read_text(registration_log());
    char width[16];
    std::snprintf(width, sizeof width, "[%4d]", std::stoi(match[1]) + 1);
    EXPECT_EQ(registration.rfind(width, 0), 0u) << registration;
}

TEST_F(LogFiles, LongMessagesAreCut) {
    log_init_dir(3);
    log_write(1, "%s", std::string(20000, 'w').c_str());
    const std::string daily = core_test::read_text(daily_log());
    EXPECT_NE(daily.find(" (WARNING) " + std::string(10239, 'w') + "\n"), std::string::npos);
}

TEST_F(LogFiles, InitDirCreatesTheLogDirFolderOnlyAboveLevelZero) {
    log_init_dir(0);
    EXPECT_FALSE(fs::exists(log_dir()));
    log_init_dir(1);
    EXPECT_TRUE(fs::is_directory(log_dir()));
}

TEST_F(LogFiles, SslLogOfThisThreadAndDay) {
    ssl_debug_print("(C->S)");
    ssl_log_write(0, "\t%s\n", "ClientHello");
    const unsigned char version[2] = {3, 0};
    const unsigned char length[2] = {0, 5};
    unsigned char payload[5] = {0x16, 'h', 'e', 'l', 0x7F};
    BIN fragment{5, payload};
    ssl_debug_record(0x16, version, length, &fragment);
    ssl_debug_record(0x14, version, length, nullptr);
    ssl_log_hexdump(payload, 0);
    ssl_log_hexdump(payload, -3);
    ssl_log_hexdump(payload, 2);

    const std::string text = core_test::read_text(ssl_log());
    const std::regex layout(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d PID \()" + std::to_string(SystemThreadId()) +
                            R"(\) \(LOG_SSL\) \(C->S\)\n)");
    EXPECT_TRUE(std::regex_search(text, layout)) << text;
    const std::string rest = text.substr(text.find('\n') + 1);
    EXPECT_EQ(rest,
              "\tClientHello\n"
              "SSL_Record : CT(16) V(03:00) L(00:05)\n"
              "   0000 - 16:68:65:6c:7f:" +
                  std::string(33, ' ') +
                  "\t.hel.\n"
                  "SSL_Record : CT(14) V(03:00) L(00:05)\n"
                  "   0000 - 16:68:" +
                  std::string(42, ' ') + "\t.h\n");
}

TEST_F(LogFiles, SslLogDoesNotDependOnTheLogLevel) {
    log_init_dir(-1);
    log_write(0, "not written");
    ssl_debug_print("still written");
    EXPECT_FALSE(fs::exists(daily_log()));
    EXPECT_NE(core_test::read_text(ssl_log()).find("(LOG_SSL) still written\n"), std::string::npos);
}

TEST_F(LogFiles, SslLogThatCannotBeOpenedSaysSoOnStandardError) {
    log_close_files();
    fs::remove_all(log_folder());
    ::testing::internal::CaptureStderr();
    ssl_debug_print("lost");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "log_msg(): fopen() failed\n");
}

#ifndef _WIN32
// The host build sends the debug trace to standard error in place of the debugger channel.
TEST_F(LogFiles, DebugTraceFollowsRealtimeLog) {
    const int saved = g_agentConfig.realtimeLog;
    g_agentConfig.realtimeLog = 0;
    ::testing::internal::CaptureStderr();
    debug_trace("Unuse Keepalive");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    g_agentConfig.realtimeLog = 1;
    ::testing::internal::CaptureStderr();
    debug_trace("Unuse %s", "Keepalive");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unuse Keepalive");
    g_agentConfig.realtimeLog = saved;
}
#endif

// Last: an empty name switches the log files off for the rest of the process.
TEST_F(LogFiles, EmptyNameSwitchesTheLogFilesOff) {
    log_init_names("", "Pelorin");
    log_init_dir(3);
    log_write(0, "never");
    log_write(-1, "never");
    EXPECT_FALSE(fs::exists(daily_log()));
    ssl_debug_print("the SSL log still works");
    EXPECT_TRUE(fs::exists(ssl_log()));
}

}  // namespace
