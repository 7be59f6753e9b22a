// The few system services under the logs and paths, so the rules above them
// stay platform-neutral (system_win32.cpp, system_posix.cpp).
#pragma once

#include <cstddef>
#include <string>

struct LocalTime {
    int year, month, day, hour, minute, second;
};

LocalTime SystemLocalTime();
unsigned long SystemThreadId();
// The environment value, or false when it is not set or empty (Windows keeps no empty values).
bool SystemEnvironment(const char *name, std::string *value);
// The Windows folder and the system folder; false where there is none.
bool SystemWindowsDir(std::string *path);
bool SystemSystemDir(std::string *path);
bool SystemDirectoryExists(const char *path);
void SystemCreateDirectory(const char *path);
// Opens path for appending, writes text, closes it; false when it cannot be opened.
bool SystemAppendFile(const char *path, const char *text, std::size_t length);
void SystemDebugOutput(const char *text);
