// Registry keys and folders of one test's own, standing in for the current user's
// Internet Settings, Netscape keys, Windows and Program Files folders. Tests of one
// program run side by side, so each test gets places named after itself; they are
// removed again when the test ends.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "browser_settings_places.h"

class TestPlaces {
public:
    TestPlaces() {
        const testing::TestInfo *test = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        for (char &c : name) {
            if (c == '/' || c == '\\') c = '_';
        }
        registryRoot_ = "Software\\Brennic\\BrowserSettingsTests\\" + name;
        char temp[MAX_PATH] = "";
        GetTempPathA(sizeof temp, temp);
        folder_ = std::string(temp) + "browser_settings_" + name;
        RemoveTree(folder_);
        CreateDirectoryA(folder_.c_str(), nullptr);
        DeleteKeyTree(registryRoot_);

        places.root = HKEY_CURRENT_USER;
        places.internetSettingsKey = registryRoot_ + "\\Internet Settings";
        places.netscapeKey = registryRoot_ + "\\Netscape Navigator";
        places.windowsDir = folder_ + "\\windows";
        places.systemDir = folder_ + "\\windows\\system32";
        places.programFilesDir = folder_ + "\\Program Files";
        CreateKey(places.internetSettingsKey);
    }
    ~TestPlaces() {
        DeleteKeyTree(registryRoot_);
        RemoveTree(folder_);
    }
    TestPlaces(const TestPlaces &) = delete;
    TestPlaces &operator=(const TestPlaces &) = delete;

    const std::string &folder() const { return folder_; }

    static void CreateKey(const std::string &path) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        if (key) RegCloseKey(key);
    }
    static void SetValue(const std::string &path, const char *name, DWORD type, const void *data, DWORD size) {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
        RegSetValueExA(key, name, 0, type, static_cast<const BYTE *>(data), size);
        RegCloseKey(key);
    }
    static void SetText(const std::string &path, const char *name, const std::string &text) {
        SetValue(path, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    static void SetDword(const std::string &path, const char *name, DWORD value) {
        SetValue(path, name, REG_DWORD, &value, sizeof value);
    }
    static void SetBytes(const std::string &path, const char *name, const std::vector<uint8_t> &bytes) {
        SetValue(path, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    }

    // Every value of a key: name -> (type, bytes), as a registry dump shows them.
    using Values = std::map<std::string, std::pair<DWORD, std::vector<uint8_t>>>;
    static Values ReadValues(const std::string &path) {
        Values values;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return values;
        for (DWORD index = 0;; ++index) {
            char name[512];
            DWORD nameSize = sizeof name;
            DWORD type = 0;
            std::vector<uint8_t> data(8192);
            DWORD dataSize = static_cast<DWORD>(data.size());
            if (RegEnumValueA(key, index, name, &nameSize, nullptr, &type, data.data(), &dataSize) != ERROR_SUCCESS)
                break;
            data.resize(dataSize);
            values[std::string(name, nameSize)] = {type, data};
        }
        RegCloseKey(key);
        return values;
    }

    static void MakeFolders(const std::string &path) {
        for (std::size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1))
            CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
        CreateDirectoryA(path.c_str(), nullptr);
    }
    static void WriteFile(const std::string &path, const std::string &bytes) {
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
        DWORD written = 0;
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }
    static std::string ReadFile(const std::string &path) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes;
        char buffer[4096];
        DWORD read = 0;
        while (::ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) bytes.append(buffer, read);
        CloseHandle(file);
        return bytes;
    }
    static bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

    BrowserSettingsPlaces places;

private:
    static void DeleteKeyTree(const std::string &path) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return;
        std::vector<std::string> subkeys;
        char name[256];
        for (DWORD size = sizeof name; RegEnumKeyExA(key, static_cast<DWORD>(subkeys.size()), name, &size, nullptr,
                                                     nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             size = sizeof name)
            subkeys.emplace_back(name, size);
        RegCloseKey(key);
        for (const std::string &subkey : subkeys) DeleteKeyTree(path + "\\" + subkey);
        RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
    }
    static void RemoveTree(const std::string &folder) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::string name = found.cFileName;
                if (name == "." || name == "..") continue;
                const std::string path = folder + "\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveTree(path);
                } else {
                    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileA(path.c_str());
                }
            } while (FindNextFileA(search, &found));
            FindClose(search);
        }
        RemoveDirectoryA(folder.c_str());
    }

    std::string registryRoot_;
    std::string folder_;
};
