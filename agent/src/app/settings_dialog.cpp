#include "settings_dialog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "agent_config.h"
#include "agent_config_edit.h"
#include "install_dir.h"
#include "log.h"
#include "resource_ids.h"

namespace {

std::atomic_flag settingsOpen = ATOMIC_FLAG_INIT;

void OpenWithExplorer(const char *folder) {
    std::string command = std::string("explorer.exe \"") + folder + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
}

FolderOpener folderOpener = OpenWithExplorer;

// The dialog's working state: the copy it edits and the file it came from.
struct SettingsEdit {
    AgentConfig config{};
    char path[kPathBufferSize] = "";
};

constexpr int kLogLevelButtons[] = {IDC_LOG_WARNING, IDC_LOG_INFO, IDC_LOG_TRACE};
constexpr int kSslLevelButtons[] = {IDC_SSL_LOG_WARNING, IDC_SSL_LOG_INFO, IDC_SSL_LOG_TRACE};

std::string ProgramFilesFolder(const char *rest) {
    char folder[kPathBufferSize] = "";
    GetProgramFilesDir(folder, sizeof folder);
    return std::string(folder) + rest;
}

void SetNumber(HWND dialog, int id, long value) {
    SetDlgItemTextA(dialog, id, std::to_string(value).c_str());
}

long ReadNumber(HWND dialog, int id) {
    char text[32] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return std::strtol(text, nullptr, 10);
}

template <std::size_t N>
void ReadText(HWND dialog, int id, char (&field)[N], int maxChars) {
    GetDlgItemTextA(dialog, id, field, std::min<int>(maxChars + 1, N));
}

void EnableLogLevelButtons(HWND dialog, bool enabled) {
    for (int id : kLogLevelButtons) EnableWindow(GetDlgItem(dialog, id), enabled);
}

void CheckLevelButton(HWND dialog, const int (&buttons)[3], int level) {
    for (int i = 0; i < 3; ++i) CheckDlgButton(dialog, buttons[i], level == i + 1 ? BST_CHECKED : BST_UNCHECKED);
}

void ShowSettings(HWND dialog, const AgentConfig &config) {
    SetDlgItemTextA(dialog, IDC_CSPIP, config.CSPIP);
    SetNumber(dialog, IDC_CSPPORT, config.CSPPort);
    SetDlgItemTextA(dialog, IDC_LDAP_ADDRESS, config.LDAPAddress);
    SetDlgItemTextA(dialog, IDC_KEYDB_DIR, config.KeyDBDir);
    SetDlgItemTextA(dialog, IDC_KEYDB_DIR30, config.KeyDBDir30);
    SetDlgItemTextA(dialog, IDC_LOG_DIR, config.LogDir);
    SetNumber(dialog, IDC_IDLE_TIME, config.IdleTime);
    SetNumber(dialog, IDC_ADDR_SLOTS, config.AddrSlots);
    SetNumber(dialog, IDC_NUM_SLOTS, config.NumSlots);
    SetNumber(dialog, IDC_LOCATION, config.Location);
    SetDlgItemTextA(dialog, IDC_SSL_PORT, config.SSLPort);

    CheckDlgButton(dialog, IDC_LOG_ENABLE, config.LogLevel != 0 ? BST_CHECKED : BST_UNCHECKED);
    EnableLogLevelButtons(dialog, config.LogLevel != 0);
    CheckLevelButton(dialog, kLogLevelButtons, config.LogLevel);

    // The SSL log level is shown, not edited: only its own button is enabled.
    for (int i = 0; i < 3; ++i) EnableWindow(GetDlgItem(dialog, kSslLevelButtons[i]), config.LogLevelSSL == i + 1);
    CheckLevelButton(dialog, kSslLevelButtons, config.LogLevelSSL);

    CheckDlgButton(dialog, IDC_CERT_VERIFY_CHECK, config.ChkMode != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_TRAY_ICON_CHECK, config.Check != 0 ? BST_CHECKED : BST_UNCHECKED);
}

void CollectSettings(HWND dialog, AgentConfig &config) {
    ReadText(dialog, IDC_CSPIP, config.CSPIP, 127);
    ReadText(dialog, IDC_LDAP_ADDRESS, config.LDAPAddress, 127);
    config.CSPPort = static_cast<uint16_t>(ReadNumber(dialog, IDC_CSPPORT));
    ReadText(dialog, IDC_KEYDB_DIR, config.KeyDBDir, 511);
    ReadText(dialog, IDC_KEYDB_DIR30, config.KeyDBDir30, 511);
    ReadText(dialog, IDC_LOG_DIR, config.LogDir, 511);
    config.IdleTime = ReadNumber(dialog, IDC_IDLE_TIME);
    config.AddrSlots = ReadNumber(dialog, IDC_ADDR_SLOTS);
    config.NumSlots = ReadNumber(dialog, IDC_NUM_SLOTS);
    config.Location = ReadNumber(dialog, IDC_LOCATION);
    ReadText(dialog, IDC_SSL_PORT, config.SSLPort, 127);
    config.ChkMode = IsDlgButtonChecked(dialog, IDC_CERT_VERIFY_CHECK) == BST_CHECKED;
    config.Check = IsDlgButtonChecked(dialog, IDC_TRAY_ICON_CHECK) == BST_CHECKED;
    if (IsDlgButtonChecked(dialog, IDC_LOG_ENABLE) != BST_CHECKED) {
        config.LogLevel = 0;
        return;
    }
    for (int i = 0; i < 3; ++i)
        if (IsDlgButtonChecked(dialog, kLogLevelButtons[i]) == BST_CHECKED) config.LogLevel = i + 1;
}

// Saves the edited copy and brings the running agent to it. A file that cannot be
// written is not reported: the settings still apply to this run.
void Commit(HWND dialog, SettingsEdit &edit) {
    CollectSettings(dialog, edit.config);
    SaveEditedAgentConfig(edit.config, edit.path);
    ApplyEditedAgentConfig(&g_agentConfig, edit.config);
    log_init_dir(g_agentConfig.LogLevel);
}

void OnCommand(HWND dialog, SettingsEdit &edit, int id) {
    switch (id) {
    case IDC_LOG_ENABLE:
        EnableLogLevelButtons(dialog, IsDlgButtonChecked(dialog, IDC_LOG_ENABLE) == BST_CHECKED);
        break;
    case IDOK:
        Commit(dialog, edit);
        EndDialog(dialog, 1);
        break;
    case IDC_APPLY:
        Commit(dialog, edit);
        break;
    case IDCANCEL:
        EndDialog(dialog, 2);
        break;
    case IDC_DEFAULT:
        SetInstallationDefaults(&edit.config);
        ShowSettings(dialog, edit.config);
        break;
    case IDC_OPEN_LOG_FOLDER:
        folderOpener(ProgramFilesFolder("\\Brennic\\Pelorin\\log").c_str());
        break;
    }
}

INT_PTR CALLBACK SettingsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        ShowSettings(dialog, reinterpret_cast<SettingsEdit *>(lParam)->config);
        return TRUE;
    }
    auto *edit = reinterpret_cast<SettingsEdit *>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (message == WM_COMMAND && edit) {
        OnCommand(dialog, *edit, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

FolderOpener SetFolderOpener(FolderOpener opener) {
    const FolderOpener previous = folderOpener;
    folderOpener = opener ? opener : OpenWithExplorer;
    return previous;
}

int SettingsDialog(HINSTANCE module, HWND owner) {
    if (settingsOpen.test_and_set()) return 0;
    auto edit = std::make_unique<SettingsEdit>();
    // The dialog shows the file as it is now; a file that cannot be read shows the
    // built-in defaults.
    char installDir[kPathBufferSize] = "";
    GetInstallDir(installDir, sizeof installDir);
    std::snprintf(edit->path, sizeof edit->path, "%s\\conf\\Pelorin.cfg", installDir);
    if (!ReadAgentConfig(&edit->config, edit->path)) SetDefaultAgentConfig(&edit->config);
    DialogBoxParamA(module, MAKEINTRESOURCEA(IDD_SETTINGS), owner, SettingsProc, reinterpret_cast<LPARAM>(edit.get()));
    settingsOpen.clear();
    return 0;
}
