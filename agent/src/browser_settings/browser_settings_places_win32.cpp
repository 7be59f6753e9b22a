#include "browser_settings_places.h"

#include "install_dir.h"

namespace {

std::string FolderFrom(UINT (*query)(LPSTR, UINT)) {
    char folder[MAX_PATH] = "";
    UINT length = query(folder, sizeof folder);
    return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

UINT WindowsFolder(LPSTR buffer, UINT size) {
    return GetWindowsDirectoryA(buffer, size);
}
UINT SystemFolder(LPSTR buffer, UINT size) {
    return GetSystemDirectoryA(buffer, size);
}

}  // namespace

BrowserSettingsPlaces SystemBrowserSettingsPlaces() {
    BrowserSettingsPlaces places;
    places.windowsDir = FolderFrom(WindowsFolder);
    places.systemDir = FolderFrom(SystemFolder);
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    places.programFilesDir = programFiles;
    // Windows 95, 98 and Me set the version word's top bit and report major version 4.
    const DWORD version = GetVersion();
    places.windows9x = (version & 0x80000000u) != 0 && LOBYTE(LOWORD(version)) >= 4;
    return places;
}
