// Compiled with the narrow texts in code page 949, like the agent's other Korean log lines.
#include "ie_proxy_settings.h"

#include <wininet.h>

#include "ie_proxy_rules.h"
#include "log.h"
#include "registry_win32.h"

namespace {

// Running programs pick the changed values up.
void SignalSettingsChanged() {
    InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
}

IeProxyValues ReadIeProxyValues(const RegistryKey &key) {
    return {key.ReadText("AutoConfigURL"), key.ReadDword("ProxyEnable"), key.ReadText("ProxyServer"),
            key.ReadText("ProxyOverride")};
}

// Writes every planned value but ProxyEnable; failures leave that value as it was.
void WriteOtherValues(const RegistryKey &key, const IeProxyWrites &writes) {
    if (writes.AutoConfigURL) key.WriteText("AutoConfigURL", *writes.AutoConfigURL);
    if (writes.ProxyServer) key.WriteText("ProxyServer", *writes.ProxyServer);
    if (writes.ProxyOverride) key.WriteText("ProxyOverride", *writes.ProxyOverride);
    if (writes.deleteProxyOverride) key.Delete("ProxyOverride");
    if (writes.deleteProxyServer) key.Delete("ProxyServer");
}

}  // namespace

int ApplyIeProxySettings(SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                         const IeTakeOverHooks &hooks) {
    std::optional<RegistryKey> key = RegistryKey::Open(places.root, places.internetSettingsKey, KEY_ALL_ACCESS);
    if (!key) return -1;
    const IeProxyValues found = ReadIeProxyValues(*key);
    bool fetched = false;
    if (found.AutoConfigURL && !found.AutoConfigURL->empty()) {
        fetched = hooks.fetchAutoConfig && hooks.fetchAutoConfig(*found.AutoConfigURL);
        log_write(3, fetched ? "자동 설정 스크립터가 설정이 되어 있다.\n"
                             : "자동 설정 스크립터가 설정이 되어 있으나 설정값이 잘못 되어 있다.\n");
    }
    IeProxyWrites writes;
    if (PlanIeProxyTakeOver(found, fetched, saved, &writes) != IeTakeOver::Planned) return -1;
    // ProxyEnable first: when it cannot be turned on, nothing else has changed.
    if (writes.ProxyEnable && !key->WriteDword("ProxyEnable", *writes.ProxyEnable) && writes.proxyEnableRequired) {
        if (hooks.proxyEnableNotSet) hooks.proxyEnableNotSet();
        return -1;
    }
    WriteOtherValues(*key, writes);
    SignalSettingsChanged();
    return 1;
}

int RestoreIeProxySettings(const SavedBrowserSettings &saved, const BrowserSettingsPlaces &places) {
    std::optional<RegistryKey> key = RegistryKey::Open(places.root, places.internetSettingsKey, KEY_ALL_ACCESS);
    if (key) {
        const IeProxyWrites writes = PlanIeProxyRestore(saved, key->ReadText("ProxyServer"));
        if (writes.ProxyEnable) key->WriteDword("ProxyEnable", *writes.ProxyEnable);
        WriteOtherValues(*key, writes);
    }
    SignalSettingsChanged();
    return 1;
}

int CheckScriptEngine(const BrowserSettingsPlaces &places) {
    const std::string cscript = places.systemDir + "\\cscript.exe";
    if (GetFileAttributesA(cscript.c_str()) != INVALID_FILE_ATTRIBUTES) return 0;
    debug_trace("csript engine not found\n");
    return -1;
}
