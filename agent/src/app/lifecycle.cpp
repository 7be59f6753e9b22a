#include "lifecycle.h"

#include <wininet.h>

#include <atomic>
#include <cstdio>

#include "addr_cache.h"
#include "agent_state.h"
#include "auto_close.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "install_dir.h"
#include "log.h"
#include "pac.h"
#include "pending_services.h"
#include "slot_service.h"
#include "tray_icon.h"

namespace {

std::atomic<bool> shutdownBegun{false};

void RewriteMozillaProfiles(const char *mode) {
    char root[MAX_PATH * 4] = "";
    if (GetMozillaProfileRoot(root) == 1 && root[0]) RewriteMozillaPrefs(root, mode);
    root[0] = '\0';
    if (GetNetscape6ProfileRoot(root) == 1 && root[0]) RewriteMozillaPrefs(root, mode);
}

}  // namespace

bool PointBrowsersAtAgent() {
    if (ApplyIeProxySettings() == -1) return false;
    RewriteNetscape4Prefs("INSTALL");
    char root[MAX_PATH * 4] = "";
    if (GetMozillaProfileRoot(root) == 1 && root[0]) RewriteMozillaPrefs(root, "INSTALL6");
    if (SavedBrowserSettings.AutoConfigInUse) CheckScriptEngine();
    root[0] = '\0';
    if (GetNetscape6ProfileRoot(root) == 1 && root[0]) RewriteMozillaPrefs(root, "INSTALL6");
    SetConnectionSettings("INSTALL");
    return true;
}

void PointNetscapeAtAgent() {
    RewriteNetscape4Prefs("INSTALL");
    RewriteMozillaProfiles("INSTALL6");
    if (RunMode == kBrowserMode) SetConnectionSettings("INSTALL");
}

void RestoreBrowserSettings() {
    RestoreIeProxySettings();
    RewriteNetscape4Prefs("CLOSE4");
    RewriteMozillaProfiles("CLOSE6");
    SetConnectionSettings("CLOSE");
    log_write(2, "Browser proxy settings restored");
}

void DeleteSavedSettingsFile() {
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    char path[kPathBufferSize + 64];
    std::snprintf(path, sizeof path, "%s\\Brennic\\Pelorin\\connect.db", programFiles);
    DeleteFileA(path);
}

bool ShutdownBegun() {
    return shutdownBegun.load();
}

void ShutdownAgent() {
    // Five senders can ask for the shutdown; tables and locks are released once.
    if (shutdownBegun.exchange(true)) return;
    log_write(2, "Pelorin closing");
    if (RunMode == kBrowserMode) RestoreBrowserSettings();
    DeleteTrayIcon();

    sman_release_all();
    ReleaseCookieValues();
    ReleasePidSlots();

    FreeAddrSlot();
    pac_cache_free();
    enc_deny_free();

    DeleteSavedSettingsFile();
    DestroyTrayMenu();
    InternetSetOptionA(nullptr, RunMode == kBrowserMode ? INTERNET_OPTION_REFRESH : INTERNET_OPTION_SETTINGS_CHANGED,
                       nullptr, 0);
    PostQuitMessage(0);
}

void UndoStartup() {
    // A shutdown that already ran (during the window's creation) restored everything.
    if (shutdownBegun.exchange(true)) return;
    if (RunMode == kBrowserMode) RestoreBrowserSettings();
    // Nothing is left for the restorer to put back.
    DeleteSavedSettingsFile();
}
