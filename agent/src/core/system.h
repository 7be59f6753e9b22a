// The few system services under the logs and paths, so the rules above them
// stay platform-neutral (system_win32.cpp, system_posix.cpp).
#pragma once

#include <cstddef>
#include <string>

struct LocalTime {
    int year, month, day, hour, minute, second;
};

LocalTime system_local_time();
unsigned long system_thread_id();
// The environment value, or false when it is not set or empty (Windows keeps no empty values).
bool system_environment(const char *name, std::string *value);
// The Windows folder and the system folder; false where there is none.
bool system_windows_dir(std::string *path);
bool system_system_dir(std::string *path);
bool system_directory_exists(const char *path);
void system_create_directory(const char *path);
// Opens path for appending, writes text, closes it; false when it cannot be opened.
bool system_append_file(const char *path, const char *text, std::size_t length);
void system_debug_output(const char *text);
