#include "install_dir.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "system.h"

bool ComposeProgramFilesDir(const char *envValue, const char *systemDir, char *buffer, std::size_t size) {
    std::string folder;
    if (envValue) {
        folder = envValue;
    } else if (systemDir) {
        // The drive letter and colon: the system folder up to its first backslash.
        const char *backslash = std::strchr(systemDir, '\\');
        if (!backslash) return false;
        folder.assign(systemDir, backslash);
        folder += "\\Program Files";
    } else {
        return false;
    }
    if (folder.size() >= size) return false;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return true;
}

void GetProgramFilesDir(char *buffer, std::size_t size) {
    std::string envValue, systemDir;
    const bool haveEnv = SystemEnvironment("ProgramFiles", &envValue);
    const bool haveSystem = !haveEnv && SystemSystemDir(&systemDir);
    ComposeProgramFilesDir(haveEnv ? envValue.c_str() : nullptr, haveSystem ? systemDir.c_str() : nullptr, buffer,
                           size);
}

int GetInstallDir(char *buffer, std::size_t size) {
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    const int written = std::snprintf(buffer, size, "%s\\Brennic\\Pelorin", programFiles);
    return written >= 0 && static_cast<std::size_t>(written) < size ? 1 : 0;
}
