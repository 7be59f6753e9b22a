#include "netscape_prefs.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "file_bytes_win32.h"
#include "netscape_window_title.h"
#include "profile_paths.h"
#include "registry_win32.h"

namespace {

std::vector<FolderEntry> ListFolder(const std::string &folder) {
    std::vector<FolderEntry> listing;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return listing;
    do {
        listing.push_back({found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return listing;
}

BOOL CALLBACK FindNetscapeWindow(HWND window, LPARAM foundOne) {
    char title[256] = "";
    GetWindowTextA(window, title, sizeof title);
    if (!IsNetscapeWindowTitle(title)) return TRUE;
    *reinterpret_cast<bool *>(foundOne) = true;
    return FALSE;
}

}  // namespace

int GetNetscape4PrefsPath(const BrowserSettingsPlaces &places, std::string *path) {
    std::optional<RegistryKey> main = RegistryKey::Open(places.root, places.netscapeKey + "\\Main", KEY_READ);
    std::optional<std::string> installDirectory = main ? main->ReadText("Install Directory") : std::nullopt;
    std::optional<RegistryKey> biff = RegistryKey::Open(places.root, places.netscapeKey + "\\biff", KEY_READ);
    std::optional<std::string> user = biff ? biff->ReadText("CurrentUser") : std::nullopt;
    if (!installDirectory || !user) return -1;
    *path = Netscape4PrefsPath(*installDirectory, *user);
    return 1;
}

int GetMozillaProfileRoot(const BrowserSettingsPlaces &places, std::string *root) {
    if (places.windowsDir.empty()) return -1;
    *root = MozillaProfileRoot(places.windowsDir, places.windows9x);
    return 1;
}

int GetNetscape6ProfileRoot(const BrowserSettingsPlaces &places, std::string *root) {
    if (places.programFilesDir.empty()) return -1;
    *root = Netscape6ProfileRoot(places.programFilesDir);
    return 1;
}

std::optional<std::string> FindProfilePrefsFile(const std::string &root) {
    if (!FolderExists(root)) return std::nullopt;
    std::string path = root;
    for (int level = 0; level < 2; ++level) {
        const std::vector<FolderEntry> listing = ListFolder(path);
        if (std::optional<std::string> folder = ChooseProfileFolder(listing)) path += "\\" + *folder;
    }
    path += "\\prefs.js";
    if (!FileExists(path)) return std::nullopt;
    return path;
}

int RewritePrefsFile(const std::string &path, PrefsMode mode, SavedBrowserSettings *saved, uint16_t agentPort) {
    const std::optional<std::string> text = ReadFileBytes(path);
    if (!text) return -1;
    // What the rewrite saves counts only once the file holds the rewritten text.
    SavedBrowserSettings updated = *saved;
    const std::optional<std::string> rewritten = RewritePrefs(&updated, path, *text, mode, agentPort);
    if (!rewritten) return 1;
    // The new file is written beside the old one and replaces it only when complete.
    const std::string temporary = path.substr(0, path.rfind('\\') + 1) + "tmp.js";
    if (!ReplaceFileBytes(path, temporary, *rewritten)) return -1;
    *saved = std::move(updated);
    return 1;
}

int RewriteNetscape4Prefs(PrefsMode mode, SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                          uint16_t agentPort) {
    std::string path;
    if (GetNetscape4PrefsPath(places, &path) == 1 && FileExists(path)) RewritePrefsFile(path, mode, saved, agentPort);
    return 1;
}

int RewriteMozillaPrefs(const std::string &root, PrefsMode mode, SavedBrowserSettings *saved, uint16_t agentPort) {
    if (std::optional<std::string> path = FindProfilePrefsFile(root)) RewritePrefsFile(*path, mode, saved, agentPort);
    return 1;
}

void RewriteMozillaProfiles(PrefsMode mode, SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                            uint16_t agentPort) {
    std::string root;
    if (GetMozillaProfileRoot(places, &root) == 1) RewriteMozillaPrefs(root, mode, saved, agentPort);
    if (GetNetscape6ProfileRoot(places, &root) == 1) RewriteMozillaPrefs(root, mode, saved, agentPort);
}

int IsNetscapeClosed() {
    // Every top-level window counts, the one in front included.
    bool found = false;
    EnumWindows(FindNetscapeWindow, reinterpret_cast<LPARAM>(&found));
    return found ? 0 : 1;
}
