#include "setup_files.h"

#include <windows.h>

#include <memory>

#include "setup_ui.h"

namespace {

struct FindClose_ {
    void operator()(HANDLE search) const { FindClose(search); }
};
using SearchHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindClose_>;

struct HandleClose {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using FileHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleClose>;

bool IsDotEntry(const char *name) {
    return std::string_view(name) == "." || std::string_view(name) == "..";
}

// Calls visit(entry) for every entry of folder but "." and "..".
template <typename Visit>
void ForEachEntry(const std::string &folder, Visit visit) {
    WIN32_FIND_DATAA found;
    SearchHandle search(FindFirstFileA((folder + "\\*").c_str(), &found));
    if (search.get() == INVALID_HANDLE_VALUE) {
        search.release();
        return;
    }
    do {
        if (!IsDotEntry(found.cFileName)) visit(found);
    } while (FindNextFileA(search.get(), &found));
}

bool IsFolder(const WIN32_FIND_DATAA &entry) {
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool PathExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool EnsureFolder(const std::string &folder) {
    if (CreateDirectoryA(folder.c_str(), nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CopyAskingOnFailure(const std::string &source, const std::string &destination) {
    while (!CopyFileA(source.c_str(), destination.c_str(), FALSE)) {
        if (!AskRetryCopy(destination)) return false;
    }
    return true;
}

void CopyQuietly(const std::string &source, const std::string &destination) {
    CopyFileA(source.c_str(), destination.c_str(), FALSE);
}

void CopyFolderTree(const std::string &source, const std::string &destination) {
    ForEachEntry(source, [&](const WIN32_FIND_DATAA &entry) {
        const std::string from = source + "\\" + entry.cFileName;
        const std::string to = destination + "\\" + entry.cFileName;
        if (IsFolder(entry)) {
            if (EnsureFolder(to)) CopyFolderTree(from, to);
        } else {
            CopyQuietly(from, to);
        }
    });
}

bool RemoveFolderFiles(const std::string &folder) {
    if (!PathExists(folder)) return true;
    bool complete = true;
    ForEachEntry(folder, [&](const WIN32_FIND_DATAA &entry) {
        if (IsFolder(entry)) return;
        if (!DeleteFileA((folder + "\\" + entry.cFileName).c_str())) complete = false;
    });
    if (!RemoveDirectoryA(folder.c_str())) complete = false;
    return complete;
}

bool WriteWholeFile(const std::string &path, const std::string &bytes) {
    FileHandle file(
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        file.release();
        return false;
    }
    DWORD written = 0;
    return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}
