#include "setup_registry.h"

#include <windows.h>

#include <KorvanSession.h>

#include "hex_form_settings_registry.h"
#include "registry_win32.h"
#include "script_sites.h"
#include "shared_settings.h"

namespace {

constexpr char kAutoCloseValue[] = "AutoClose";
constexpr char kNetscapeKey[] = "Software\\Netscape\\Netscape Navigator";

}  // namespace

std::string TorvickRunCommand(const std::string &installDir) {
    return "\"" + installDir + "\\Torvick.exe\"";
}

bool WriteSharedSettings(HKEY root, const char *subkey) {
    std::optional<RegistryKey> key = RegistryKey::Create(root, subkey, KEY_SET_VALUE);
    if (!key) return false;
    const bool sessionKey =
        key->WriteBytes(KORVANSESSION_KEY_VALUE, {kDefaultSessionKey.begin(), kDefaultSessionKey.end()});
    const bool keyText = key->WriteText(korvan::spindra::kHexFormKeyTextValue, std::string(kDefaultHexFormKeyText));
    const bool passphrase = key->WriteBytes(korvan::spindra::kHexFormPassphraseValue,
                                            {kDefaultHexFormPassphrase.begin(), kDefaultHexFormPassphrase.end()});
    return sessionKey && keyText && passphrase;
}

void WriteInstallRegistry(const std::string &installDir, const std::string &scriptSites) {
    if (std::optional<RegistryKey> agent = RegistryKey::Create(HKEY_LOCAL_MACHINE, kAgentKey, KEY_SET_VALUE)) {
        agent->WriteDword(kAutoCloseValue, 1);
        // Without the value no page may script the control.
        if (!scriptSites.empty()) agent->WriteText(browser::kScriptSitesValue, scriptSites);
    }
    WriteSharedSettings(HKEY_LOCAL_MACHINE, KORVANSESSION_KEY_SUBKEY);
    if (std::optional<RegistryKey> run = RegistryKey::Open(HKEY_LOCAL_MACHINE, kRunKey, KEY_SET_VALUE))
        run->WriteText(kRunValue, TorvickRunCommand(installDir));
    if (std::optional<RegistryKey> run = RegistryKey::Open(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE))
        run->Delete(kRunValue);
}

void RemoveInstallRegistry() {
    if (std::optional<RegistryKey> agent = RegistryKey::Open(HKEY_LOCAL_MACHINE, kAgentKey, KEY_SET_VALUE))
        agent->Delete(kAutoCloseValue);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAgentKey);
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        if (std::optional<RegistryKey> run = RegistryKey::Open(root, kRunKey, KEY_SET_VALUE)) run->Delete(kRunValue);
}

bool WriteUninstallEntry(const std::string &makerDir) {
    std::optional<RegistryKey> entry = RegistryKey::Create(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_SET_VALUE);
    return entry && entry->WriteText("DisplayName", "Korvan Pelorin") &&
           entry->WriteText("UninstallString", makerDir + "\\KPLSetup.exe -ui");
}

void RemoveUninstallEntry() {
    if (std::optional<RegistryKey> entry = RegistryKey::Open(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_SET_VALUE)) {
        entry->Delete("DisplayName");
        entry->Delete("UninstallString");
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kUninstallKey);
}

std::optional<std::string> NetscapePluginsFolder() {
    std::optional<RegistryKey> netscape = RegistryKey::Open(HKEY_LOCAL_MACHINE, kNetscapeKey, KEY_READ);
    std::optional<std::string> version = netscape ? netscape->ReadText("CurrentVersion") : std::nullopt;
    if (!version || version->empty() || version->find('\\') != std::string::npos) return std::nullopt;
    std::optional<RegistryKey> main =
        RegistryKey::Open(HKEY_LOCAL_MACHINE, std::string(kNetscapeKey) + "\\" + *version + "\\Main", KEY_READ);
    std::optional<std::string> folder = main ? main->ReadText("Plugins Directory") : std::nullopt;
    if (!folder || folder->empty()) return std::nullopt;
    return folder;
}
