#include "installer.h"

#include <windows.h>

#include <optional>
#include <string>

#include "agent_window.h"
#include "control_registration.h"
#include "default_config.h"
#include "install_dir.h"
#include "install_layout.h"
#include "setup_files.h"
#include "setup_registry.h"
#include "setup_settings.h"
#include "setup_ui.h"

namespace {

constexpr DWORD kCompletedPauseMs = 1500;

std::string In(const std::string &folder, std::string_view name) {
    return folder + "\\" + std::string(name);
}

bool WindowsFolderReadable() {
    char folder[MAX_PATH] = "";
    return GetWindowsDirectoryA(folder, sizeof folder) != 0;
}

std::optional<SetupFolders> SystemSetupFolders() {
    if (!WindowsFolderReadable()) return std::nullopt;
    char programFiles[kPathBufferSize] = "";
    GetProgramFilesDir(programFiles, sizeof programFiles);
    char systemDir[MAX_PATH] = "";
    if (!GetSystemDirectoryA(systemDir, sizeof systemDir)) return std::nullopt;
    return MakeSetupFolders(programFiles, systemDir);
}

std::string CurrentFolder() {
    char folder[MAX_PATH] = "";
    const DWORD length = GetCurrentDirectoryA(sizeof folder, folder);
    std::string text(folder, length < sizeof folder ? length : 0);
    if (!text.empty() && text.back() == '\\') text.pop_back();
    return text;
}

// Every listed file and Pelorin.cfg, checked in order up to the first one missing.
bool SourceIsComplete(const std::string &source) {
    for (const char *name : kInstallFiles)
        if (!PathExists(In(source, name))) return false;
    return PathExists(In(source, kSourceConfig));
}

bool Abort(SetupMessage message) {
    ShowSetupMessage(message);
    return false;
}

// Removes what an earlier install left and puts the default configuration in place.
void PrepareInstall(const SetupFolders &folders) {
    RunUninstall(UninstallMode::Silent);
    if (!EnsureFolder(folders.maker) || !EnsureFolder(folders.install) || !EnsureFolder(folders.conf)) return;
    WriteWholeFile(In(folders.conf, kSourceConfig), DefaultConfigFileBytes());
}

// A file of conf placed from the source only when conf has none, then the error page.
bool PlaceConfigFile(const std::string &source, const SetupFolders &folders, const char *name) {
    if (PathExists(In(folders.conf, name))) return true;
    if (!CopyAskingOnFailure(In(source, name), In(folders.conf, name))) return false;
    CopyQuietly(In(source, kErrorPageConfig), In(folders.conf, kErrorPageConfig));
    return true;
}

bool CopyProgramFiles(const std::string &source, const SetupFolders &folders) {
    for (const char *name : kInstallFiles) {
        const std::string destination = In(folders.install, name);
        if (name == kKeptIfPresent && PathExists(destination)) continue;
        if (!CopyAskingOnFailure(In(source, name), destination)) return false;
    }
    return CopyAskingOnFailure(In(source, kSetupProgram), In(folders.maker, kSetupProgram));
}

// The control must be registered for the browsers to start the agent: an install that
// cannot register it is abandoned.
bool RegisterControl(const SetupFolders &folders) {
    return CallControlEntry(In(folders.install, kControlFile), "DllRegisterServer") == ControlCall::Done;
}

void CopyCertificateFolders(const std::string &source, const SetupFolders &folders) {
    if (EnsureFolder(folders.caStore)) {
        CopyFolderTree(In(source, kCaStoreFolder), folders.caStore);
        CopyQuietly(In(source, kCaList), In(folders.caStore, kCaList));
    }
    if (EnsureFolder(folders.npki)) CopyFolderTree(In(source, kNpkiFolder), folders.npki);
}

void CopyPlugins(const std::string &source) {
    const std::optional<std::string> plugins = NetscapePluginsFolder();
    if (!plugins) return;
    for (const char *name : kPluginFiles) CopyQuietly(In(source, name), In(*plugins, name));
}

void DeletePlugins() {
    const std::optional<std::string> plugins = NetscapePluginsFolder();
    if (!plugins) return;
    for (const char *name : kPluginFiles) DeleteFileA(In(*plugins, name).c_str());
}

bool InstallFiles(const std::string &source, const SetupFolders &folders, ProgressWindow *progress) {
    progress->Step(1);
    if (!WindowsFolderReadable()) return Abort(SetupMessage::NotWindows);
    if (!EnsureFolder(folders.programFiles)) return Abort(SetupMessage::ProgramFilesFolder);
    if (!EnsureFolder(folders.maker) || !EnsureFolder(folders.install)) return Abort(SetupMessage::MakerFolder);
    progress->Step(2);
    if (!CopyProgramFiles(source, folders)) return false;
    progress->Step(3);
    if (!EnsureFolder(folders.conf)) return Abort(SetupMessage::ConfFolder);
    progress->Step(4);
    if (!PlaceConfigFile(source, folders, kSourceConfig)) return false;
    progress->Step(5);
    for (const char *table : kConfigTables)
        if (!PlaceConfigFile(source, folders, table)) return false;
    progress->Step(7);
    if (!EnsureFolder(folders.log)) return Abort(SetupMessage::LogFolder);
    if (!RegisterControl(folders)) return Abort(SetupMessage::ControlRegistration);
    progress->Step(8);
    if (!WriteUninstallEntry(folders.maker)) return Abort(SetupMessage::UninstallEntry);
    CopyCertificateFolders(source, folders);
    progress->Step(9);
    WriteInstallRegistry(folders.install, ConfiguredScriptSites(In(source, kSetupSettings)));
    CopyPlugins(source);
    progress->Step(10);
    progress->Step(10);
    Sleep(kCompletedPauseMs);
    return true;
}

}  // namespace

int RunInstall() {
    const std::string source = CurrentFolder();
    if (!SourceIsComplete(source)) {
        ShowSetupMessage(SetupMessage::FilesMissing);
        return -1;
    }
    CloseAgent();
    const std::optional<SetupFolders> folders = SystemSetupFolders();
    if (folders) PrepareInstall(*folders);
    WaitForAgentToEnd();

    bool installed = false;
    {
        ProgressWindow progress(false);
        if (folders) {
            installed = InstallFiles(source, *folders, &progress);
        } else {
            progress.Step(1);
            Abort(SetupMessage::NotWindows);
        }
    }
    if (installed) return 0;
    RunUninstall(UninstallMode::Silent);
    return -1;
}

int RunUninstall(UninstallMode mode) {
    ProgressWindow progress(true);
    const std::optional<SetupFolders> folders = SystemSetupFolders();
    if (!folders) {
        ShowSetupMessage(SetupMessage::NotWindows);
        return 0;
    }
    progress.Step(1);
    if (AgentWindowExists()) {
        OutputDebugStringA("Alive\n");
        CloseAgent();
        WaitForAgentToEnd();
    }
    progress.Step(2);
    CallControlEntry(In(folders->install, kControlFile), "DllUnregisterServer");
    progress.Step(3);
    RemoveInstallRegistry();
    progress.Step(4);
    bool complete = RemoveFolderFiles(folders->log);
    progress.Step(6);
    complete = RemoveFolderFiles(folders->conf) && complete;
    progress.Step(7);
    complete = RemoveFolderFiles(folders->install) && complete;
    DeletePlugins();
    progress.Step(8);
    RemoveUninstallEntry();
    progress.Step(10);
    progress.Close();
    if (mode == UninstallMode::Interactive)
        ShowSetupMessage(complete ? SetupMessage::UninstallComplete : SetupMessage::UninstallIncomplete);
    return 0;
}
