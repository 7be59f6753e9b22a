// The system services on the host, for the native build and its tests. Paths use
// the agent's backslashes, which become slashes here.
#include "system.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::string host_path(const char *path) {
    std::string host(path);
    for (char &c : host)
        if (c == '\\') c = '/';
    return host;
}

}  // namespace

LocalTime SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

unsigned long SystemThreadId() {
    return static_cast<unsigned long>(syscall(SYS_gettid));
}

bool SystemEnvironment(const char *name, std::string *value) {
    const char *found = std::getenv(name);
    if (!found || !*found) return false;
    *value = found;
    return true;
}

bool SystemWindowsDir(std::string *) {
    return false;
}

bool SystemSystemDir(std::string *) {
    return false;
}

bool SystemDirectoryExists(const char *path) {
    struct stat info {};
    return stat(host_path(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void SystemCreateDirectory(const char *path) {
    mkdir(host_path(path).c_str(), 0777);
}

bool SystemAppendFile(const char *path, const char *text, std::size_t length) {
    std::FILE *file = std::fopen(host_path(path).c_str(), "a");
    if (!file) return false;
    std::fwrite(text, 1, length, file);
    std::fclose(file);
    return true;
}

void SystemDebugOutput(const char *text) {
    std::fputs(text, stderr);
}
