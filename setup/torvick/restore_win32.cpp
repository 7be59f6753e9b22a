#include "restore_win32.h"

#include <cstdint>
#include <optional>
#include <span>

#include "dialup_settings.h"
#include "file_bytes_win32.h"
#include "ie_proxy_settings.h"
#include "netscape_prefs.h"
#include "restore_plan.h"
#include "saved_settings_file.h"
#include "saved_settings_store.h"

namespace {

std::string PathIn(const std::string &folder, const char *name) {
    return folder + "\\" + name;
}

// One preferences file gets the Netscape 4 or the Netscape 6 part of the restore.
void RestorePrefsFile(const std::string &path, PrefsMode mode, const PrefsFileSaved &values, TorvickRestore *restore) {
    PrefsFileSaved file = values;
    file.path = path;
    restore->saved.prefsFiles.push_back(std::move(file));
    RewritePrefsFile(path, mode, &restore->saved, restore->agentPort);
}

void RestoreNetscapePrefs(const BrowserSettingsPlaces &places, TorvickRestore *restore) {
    std::string path;
    if (GetNetscape4PrefsPath(places, &path) == 1 && FileExists(path))
        RestorePrefsFile(path, PrefsMode::Close4, restore->netscape4, restore);

    std::string root;
    if (GetMozillaProfileRoot(places, &root) == 1)
        if (std::optional<std::string> prefs = FindProfilePrefsFile(root))
            RestorePrefsFile(*prefs, PrefsMode::Close6, restore->netscape6, restore);
    if (GetNetscape6ProfileRoot(places, &root) == 1)
        if (std::optional<std::string> prefs = FindProfilePrefsFile(root))
            RestorePrefsFile(*prefs, PrefsMode::Close6, restore->netscape6, restore);
}

}  // namespace

bool RestoreSavedBrowserSettings(const BrowserSettingsPlaces &places, const std::string &installDir) {
    const std::optional<std::string> bytes = ReadFileBytes(PathIn(installDir, kSavedSettingsFileName));
    if (!bytes) return false;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes->data());
    const std::optional<SavedSettingsFileContents> file = DecodeSavedSettingsFile(std::span(data, bytes->size()));
    if (file) {
        TorvickRestore restore = PlanTorvickRestore(*file, ReadFileBytes(PathIn(installDir, kSavedOverrideFileName)));
        RestoreIeProxySettings(restore.saved, places);
        RestoreNetscapePrefs(places, &restore);
        RestoreConnectionSettings(restore.saved, places);
    }
    // A file too short to hold its header restores nothing but is removed all the same,
    // so that the next logon does not read it again.
    DeleteSavedSettingsFile(installDir);
    return true;
}
