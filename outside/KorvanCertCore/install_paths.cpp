#include "install_paths.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvan::cert {

std::string program_files_dir() {
    if (const char *value = std::getenv("ProgramFiles"); value && *value) return value;
#ifdef _WIN32
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        std::string folder(system, length);
        const auto backslash = folder.find('\\');
        if (backslash != std::string::npos) return folder.substr(0, backslash) + "\\Program Files";
    }
#endif
    return {};
}

std::string install_path(std::initializer_list<const char *> parts) {
    std::string path = program_files_dir();
    for (const char *part : {"Brennic", "Pelorin"}) path += kPathSeparator + std::string(part);
    for (const char *part : parts) path += kPathSeparator + std::string(part);
    return path;
}

}  // namespace korvan::cert
