#include "log_win32.h"

#include <windows.h>

#include <cstdio>

#include "library_win32.h"
#include "log_rules.h"

namespace gondalet {
namespace {

constexpr std::size_t kTraceLimit = 1023;
constexpr std::size_t kPathLimit = 259;

// The viewer must not hold up a call: a hung window loses the line.
void TraceText(const std::string &text) {
    HWND viewer = FindWindowA(nullptr, "TracePlus");
    if (!viewer) return;
    const std::string shown = text.substr(0, kTraceLimit);
    COPYDATASTRUCT data{0, static_cast<DWORD>(shown.size()), const_cast<char *>(shown.data())};
    DWORD_PTR answer = 0;
    SendMessageTimeoutA(viewer, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 2000, &answer);
}

std::tm LocalNow() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::tm local{};
    local.tm_year = now.wYear - 1900;
    local.tm_mon = now.wMonth - 1;
    local.tm_mday = now.wDay;
    local.tm_hour = now.wHour;
    local.tm_min = now.wMinute;
    local.tm_sec = now.wSecond;
    local.tm_wday = now.wDayOfWeek;
    return local;
}

}  // namespace

void Trace(const std::string &text) {
    const Settings &settings = LibrarySettings();
    if (!settings.trace) return;
    TraceText("PID (" + std::to_string(settings.processId) + ") " + text);
}

int FolderExists(const std::string &path) {
    if (!path.empty() && path.back() == '.') return 0;
    const std::string pattern = path + (!path.empty() && path.back() == '\\' ? "*.*" : "\\*.*");
    WIN32_FIND_DATAA entry;
    HANDLE listing = FindFirstFileA(pattern.c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return 0;
    bool found = path.size() <= 3;  // a drive root exists when it can be listed
    do {
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) found = true;
    } while (!found && FindNextFileA(listing, &entry));
    FindClose(listing);
    return found ? 1 : 0;
}

void LogWriteIn(const char *folder, const std::string &text) {
    const Settings &settings = LibrarySettings();
    if (!settings.logFileMake) return;
    Trace(text);
    const std::string folderPath = settings.ownFolder + folder;
    if (!FolderExists(folderPath) && !CreateDirectoryA(folderPath.c_str(), nullptr))
        Trace("(WARNING) 폴더 생성 오류[" + folderPath + "]");
    const std::tm now = LocalNow();
    const std::string path = LogFilePath(settings.ownFolder, folder, now);
    FILE *file = path.size() <= kPathLimit ? std::fopen(path.c_str(), "ab") : nullptr;
    if (!file) {
        Trace("(WARNING) File open Error[" + path + "]");
        return;
    }
    const std::string line = LogLine(now, settings.processId, text);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void LogWrite(const std::string &text) {
    LogWriteIn("Log", text);
}

}  // namespace gondalet
