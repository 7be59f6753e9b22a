// The bypass list file through the system's profile-file functions.
#include <windows.h>

#include <vector>

#include "enc_deny.h"

namespace {

std::string ProfileText(const std::string &path, const std::string &section, const char *key, std::size_t limit) {
    std::vector<char> buffer(limit + 1);
    DWORD length = GetPrivateProfileStringA(section.c_str(), key, "", buffer.data(), static_cast<DWORD>(buffer.size()),
                                            path.c_str());
    return std::string(buffer.data(), length);
}

}  // namespace

std::optional<std::vector<EncDenySection>> ReadEncDenyFile(const std::string &path) {
    // Opened for reading only: a standard user may read the file but not write it.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    CloseHandle(file);

    char names[kEncDenySectionNamesArea] = {};
    DWORD length = GetPrivateProfileSectionNamesA(names, sizeof names, path.c_str());
    // A full area may end in a cut name: that section lies beyond the area.
    bool cut = length == sizeof names - 2;
    std::vector<EncDenySection> sections;
    for (DWORD at = 0; at < length && names[at] != '\0';) {
        std::string name(names + at);
        at += static_cast<DWORD>(name.size()) + 1;
        if (cut && at >= length) break;
        if (name.size() > kEncDenySectionNameLimit) name.resize(kEncDenySectionNameLimit);
        EncDenySection section;
        section.host = ProfileText(path, name, "host", kEncDenyHostLimit);
        section.port = ProfileText(path, name, "port", kEncDenyPortLimit);
        section.extension = ProfileText(path, name, "extension", kEncDenyExtensionLimit);
        section.path = ProfileText(path, name, "path", kEncDenyPathLimit);
        section.name = std::move(name);
        sections.push_back(std::move(section));
    }
    return sections;
}
