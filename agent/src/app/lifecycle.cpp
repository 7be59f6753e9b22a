#include "lifecycle.h"

#include <wininet.h>

#include <atomic>
#include <cstdio>
#include <deque>
#include <string>

#include "addr_cache.h"
#include "agent_config.h"
#include "agent_state.h"
#include "auto_close.h"
#include "browser_settings_places.h"
#include "cookie_store.h"
#include "dialup_settings.h"
#include "enc_deny.h"
#include "ie_proxy_settings.h"
#include "install_dir.h"
#include "log.h"
#include "netscape_prefs.h"
#include "pac.h"
#include "route_stage.h"
#include "saved_settings_store.h"
#include "resource_ids.h"
#include "slot_service.h"
#include "texts.h"
#include "tray_icon.h"

namespace {

std::atomic<bool> shutdownBegun{false};

// Every record routing was given, the current one last. Connection threads read a record
// without a lock, so a change is made on a copy that then takes the current one's place;
// the records before stay alive to the end of the run for the threads still reading them.
// Changes come from the window's thread only. Never freed: threads may still read at exit.
std::deque<SavedBrowserSettings> &Records() {
    static auto *records = new std::deque<SavedBrowserSettings>;
    return *records;
}

void Publish(SavedBrowserSettings changed) {
    Records().push_back(std::move(changed));
    g_savedProxySettings.store(&Records().back());
}

// Applies change to a copy of the current record and makes the copy current.
template <typename Change>
void ChangeSavedSettings(Change change) {
    SavedBrowserSettings copy = CurrentBrowserSettings();
    change(&copy);
    Publish(std::move(copy));
}

uint16_t AgentPort() {
    return g_agentConfig.CSPPort;
}

void ProxyEnableNotSet() {
    fatal_error_box(IDS_IE_PROXY_NOT_SET);
}

std::string InstallDir() {
    char installDir[kPathBufferSize] = "";
    GetInstallDir(installDir, sizeof installDir);
    return installDir;
}

}  // namespace

void InitSavedBrowserSettings(const char *agentIp, uint16_t agentPort) {
    SavedBrowserSettings record;
    record.AgentProxyString = "http=" + std::string(agentIp) + ":" + std::to_string(agentPort);
    Publish(std::move(record));
}

void PublishBrowserSettings(SavedBrowserSettings changed) {
    Publish(std::move(changed));
}

const SavedBrowserSettings &CurrentBrowserSettings() {
    static const SavedBrowserSettings nothingSaved;
    return Records().empty() ? nothingSaved : Records().back();
}

bool PointBrowsersAtAgent() {
    const BrowserSettingsPlaces places = SystemBrowserSettingsPlaces();
    bool applied = false;
    ChangeSavedSettings([&](SavedBrowserSettings *saved) {
        IeTakeOverHooks hooks;
        // The script an AutoConfigURL names becomes the agent's autoconfig.js: the agent
        // then evaluates it and Internet Explorer is pointed at the agent.
        hooks.fetchAutoConfig = FetchAutoConfigScript;
        hooks.proxyEnableNotSet = ProxyEnableNotSet;
        if (ApplyIeProxySettings(saved, places, hooks) == -1) return;
        applied = true;
        RewriteNetscape4Prefs(PrefsMode::Install, saved, places, AgentPort());
        std::string root;
        if (GetMozillaProfileRoot(places, &root) == 1)
            RewriteMozillaPrefs(root, PrefsMode::Install6, saved, AgentPort());
        if (saved->AutoConfigInUse) CheckScriptEngine(places);
        if (GetNetscape6ProfileRoot(places, &root) == 1)
            RewriteMozillaPrefs(root, PrefsMode::Install6, saved, AgentPort());
        SetConnectionSettings("INSTALL", saved, places, AgentPort());
    });
    return applied;
}

void PointNetscapeAtAgent() {
    const BrowserSettingsPlaces places = SystemBrowserSettingsPlaces();
    ChangeSavedSettings([&](SavedBrowserSettings *saved) {
        RewriteNetscape4Prefs(PrefsMode::Install, saved, places, AgentPort());
        RewriteMozillaProfiles(PrefsMode::Install6, saved, places, AgentPort());
        if (RunMode == kBrowserMode) SetConnectionSettings("INSTALL", saved, places, AgentPort());
    });
    WriteSavedSettings();
}

void RestoreBrowserSettings() {
    const BrowserSettingsPlaces places = SystemBrowserSettingsPlaces();
    // Connection threads may still read the current record: the restore, which may
    // change the saved types, works on a copy of its own.
    SavedBrowserSettings saved = CurrentBrowserSettings();
    RestoreIeProxySettings(saved, places);
    RewriteNetscape4Prefs(PrefsMode::Close4, &saved, places, AgentPort());
    RewriteMozillaProfiles(PrefsMode::Close6, &saved, places, AgentPort());
    SetConnectionSettings("CLOSE", &saved, places, AgentPort());
    log_write(2, "Browser proxy settings restored");
}

void WriteSavedSettings() {
    WriteSavedSettingsFile(CurrentBrowserSettings(), InstallDir());
}

void DeleteSavedSettings() {
    DeleteSavedSettingsFile(InstallDir());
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

    DeleteSavedSettings();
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
    DeleteSavedSettings();
}
