/*
 * Carries out a restore planned from connect.db. The file's bytes are read and decoded, and
 * PlanTorvickRestore turns them, together with the saved ProxyOverride file, into values. These
 * go, in this order, to Internet Explorer's registry key, to each Netscape 4, Mozilla and Netscape
 * 6 prefs.js that is found, and to the dial-up connections. A step that cannot open, read or find
 * its target writes nothing, and the later steps still run. Once connect.db has been read, it is
 * deleted whether or not it decoded.
 */
#include "restore_win32.h"

#include <cstdint>
#include <optional>
#include <span>

#include "dialup_settings.h"
#include "file_bytes_win32.h"
#include "ie_restore.h"
#include "netscape_prefs.h"
#include "prefs_restore.h"
#include "registry_win32.h"
#include "restore_plan.h"
#include "saved_settings_file.h"
#include "saved_settings_store.h"

namespace {

std::string PathIn(const std::string &folder, const char *name) {
    return folder + "\\" + name;
}

void RestoreInternetExplorer(const SavedBrowserSettings &saved, const BrowserSettingsPlaces &places) {
    // Without the key nothing is written for Internet Explorer, but the other browsers are still
    // restored.
    std::optional<RegistryKey> key = RegistryKey::Open(places.root, places.internetSettingsKey, KEY_ALL_ACCESS);
    if (!key) return;
    // The key's current ProxyServer is read before any write and goes into the plan with the saved
    // values; only the values the plan holds are written.
    const IeProxyWrites writes = PlanTorvickIeRestore(saved, key->ReadText("ProxyServer"));
    if (writes.AutoConfigURL) key->WriteText("AutoConfigURL", *writes.AutoConfigURL);
    if (writes.ProxyOverride) key->WriteText("ProxyOverride", *writes.ProxyOverride);
    if (writes.ProxyEnable) key->WriteDword("ProxyEnable", *writes.ProxyEnable);
    if (writes.ProxyServer) key->WriteText("ProxyServer", *writes.ProxyServer);
}

// The new text is written beside the file and takes its place only when complete; a file
// that cannot be read or replaced stays as it was.
void RestorePrefsFile(const std::string &path, const PrefsFileSaved &saved, uint16_t agentPort) {
    const std::optional<std::string> text = ReadFileBytes(path);
    if (!text) return;
    // The temporary file sits in the prefs file's own folder, so "D:\p\prefs.js" gives
    // "D:\p\tmp.js"; a path without a backslash gives just "tmp.js".
    const std::string temporary = path.substr(0, path.rfind('\\') + 1) + "tmp.js";
    ReplaceFileBytes(path, temporary, RestorePrefsText(*text, saved, agentPort));
}

void RestoreNetscapePrefs(const BrowserSettingsPlaces &places, const TorvickRestore &restore) {
    std::string path;
    // The Netscape 4 file is touched only when its path is known and the file is there.
    if (GetNetscape4PrefsPath(places, &path) == 1 && FileExists(path))
        RestorePrefsFile(path, restore.netscape4, restore.agentPort);

    std::string root;
    // Mozilla's profile and Netscape 6's profile on the Windows drive both get the Netscape 6
    // values, and when both are found both are rewritten.
    if (GetMozillaProfileRoot(places, &root) == 1)
        if (std::optional<std::string> prefs = FindProfilePrefsFile(root))
            RestorePrefsFile(*prefs, restore.netscape6, restore.agentPort);
    root = Netscape6RootOnWindowsDrive(places.windowsDir);
    if (!root.empty())
        if (std::optional<std::string> prefs = FindProfilePrefsFile(root))
            RestorePrefsFile(*prefs, restore.netscape6, restore.agentPort);
}

}  // namespace

bool RestoreSavedBrowserSettings(const BrowserSettingsPlaces &places, const std::string &installDir) {
    // Without a readable connect.db there is nothing to restore and nothing is deleted.
    const std::optional<std::string> bytes = ReadFileBytes(PathIn(installDir, kSavedSettingsFileName));
    if (!bytes) return false;
    const auto *data = reinterpret_cast<const uint8_t *>(bytes->data());
    const std::optional<SavedSettingsFileContents> file = DecodeSavedSettingsFile(std::span(data, bytes->size()));
    if (file) {
        const TorvickRestore restore =
            PlanTorvickRestore(*file, ReadFileBytes(PathIn(installDir, kSavedOverrideFileName)));
        RestoreInternetExplorer(restore.saved, places);
        RestoreNetscapePrefs(places, restore);
        RestoreConnectionSettings(restore.saved, places);
    }
    // A file too short to hold its header restores nothing but is removed all the same,
    // so that the next logon does not read it again.
    DeleteSavedSettingsFile(installDir);
    return true;
}
