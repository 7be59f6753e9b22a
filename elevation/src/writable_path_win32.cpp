#include <windows.h>
#include <shlobj.h>

#include "Hexmire.h"
#include "writable_path.h"

extern "C" int WINAPI CheckVistaWritablePath(const char *path) {
    char profile[1024] = {};
    // On failure the folder stays empty and the test runs against "\AppData\LocalLow".
    kwSHGetFolderPath(nullptr, CSIDL_PROFILE, nullptr, 0, profile);
    return hexmire::IsUnderLowIntegrityFolder(path, profile) ? 1 : 0;
}
