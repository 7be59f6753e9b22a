#include "log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "agent_config.h"
#include "install_dir.h"
#include "log_format.h"
#include "system.h"

namespace {

// Process-wide logging state: usable from the first instruction (level 3, enabled).
std::atomic<bool> g_logEnabled{true};
std::atomic<int> g_logLevel{3};
std::atomic<int> g_registrationCount{0};
// Set once at start-up on the user-interface thread, before any other thread runs.
char g_logFolderSetting[4096];
char g_logNamePrefix[4096];

// The install folder's "log\" folder, where the daily, registration and SSL logs lie.
std::string log_folder() {
    char install[kPathBufferSize] = "";
    GetInstallDir(install, sizeof install);
    return std::string(install) + "\\log\\";
}

void append_line(const std::string &path, const std::string &line) {
    system_append_file(path.c_str(), line.data(), line.size());
}

void append_to_ssl_log(const std::string &text) {
    const std::string path =
        ssl_log_path(log_folder().c_str(), g_logNamePrefix, system_local_time(), system_thread_id());
    if (!system_append_file(path.c_str(), text.data(), text.size())) std::fputs("log_msg(): fopen() failed\n", stderr);
}

void keep_text(char (&field)[4096], const char *text) {
    std::snprintf(field, sizeof field, "%s", text);
}

}  // namespace

void log_init_names(const char *logDir, const char *programName) {
    if (!logDir || !*logDir || !programName || !*programName) {
        g_logEnabled = false;
        return;
    }
    keep_text(g_logFolderSetting, logDir);
    keep_text(g_logNamePrefix, programName);
}

void log_init_dir(int level) {
    g_logLevel = level;
    std::string windows;
    std::string folder;
    if (system_windows_dir(&windows)) folder = windows.substr(0, windows.find('\\'));
    folder += g_logFolderSetting;
    if (level > 0 && !system_directory_exists(folder.c_str())) system_create_directory(folder.c_str());
}

void log_write(int level, const char *format, ...) {
    if (!g_logEnabled || !log_level_passes(level, g_logLevel)) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string message = format_message(kLogMessageSize, format, arguments);
    va_end(arguments);

    const LocalTime now = system_local_time();
    std::string path;
    if (level == kProcessRegistrationLevel) {
        // Counted before the file is opened, so the count moves even when it cannot be.
        ++g_registrationCount;
        path = log_folder() + "Log_ProcessID.txt";
    } else {
        path = daily_log_path(log_folder().c_str(), g_logNamePrefix, now);
    }
    append_line(path,
                format_log_line(g_registrationCount, now, system_thread_id(), log_level_name(level), message.c_str()));
}

void debug_trace(const char *format, ...) {
    if (g_agentConfig.realtimeLog == 0) return;
    va_list arguments;
    va_start(arguments, format);
    const std::string message = format_message(kTraceMessageSize, format, arguments);
    va_end(arguments);
    system_debug_output(message.c_str());
}

void ssl_log_write(int withHeader, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const std::string message = format_message(kSslMessageSize, format, arguments);
    va_end(arguments);
    append_to_ssl_log(withHeader ? format_ssl_header_line(system_local_time(), system_thread_id(), message.c_str())
                                 : message);
}

void ssl_log_hexdump(const unsigned char *data, int len) {
    if (!data || len <= 0) return;
    append_to_ssl_log(hex_dump({data, static_cast<std::size_t>(len)}));
}

void ssl_debug_print(const char *text) {
    ssl_log_write(1, "%s", text ? text : "");
}

void ssl_debug_record(unsigned char type, const unsigned char version[2], const unsigned char length[2],
                      const BIN *fragment) {
    std::string entry = ssl_record_line(type, version, length);
    if (fragment && fragment->data && fragment->len > 0)
        entry += hex_dump({fragment->data, static_cast<std::size_t>(fragment->len)});
    append_to_ssl_log(entry);
}
