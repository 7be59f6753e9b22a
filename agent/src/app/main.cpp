// Program entry of the agent: run mode, single instance, configuration, browsers,
// tables, the hidden window and the message loop.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <optional>

#include "agent_config.h"
#include "agent_state.h"
#include "agent_window.h"
#include "auto_close.h"
#include "cert_dialogs.h"
#include "cookie_store.h"
#include "enc_deny.h"
#include "host_slots.h"
#include "install_dir.h"
#include "lifecycle.h"
#include "listener.h"
#include "log.h"
#include "pac.h"
#include "proxy_hooks.h"
#include "route_stage.h"
#include "tray_icon.h"
#include "resource_ids.h"
#include "small_dialogs.h"
#include "slot_service.h"
#include "ssl_session.h"
#include "startup_faults.h"
#include "texts.h"

namespace {

// The certificate callbacks ask the user about a server through the program's warning.
int AskAboutServerCertificate(const char *message, BIN *certificate) {
    return ServerCertWarning(GetModuleHandleA(nullptr), nullptr, message, certificate);
}

// Each new browser connection puts the normal icon back when the tray icon is active.
void ShowNormalTrayIconIfActive() {
    if (g_agentConfig.Check == 1) SetTrayIcon(IDI_TRAY_NORMAL);
}

// Every connection that ends leaves the normal icon, whatever a handshake showed.
void ShowNormalTrayIcon() {
    SetTrayIcon(IDI_TRAY_NORMAL);
}

// The secure slots' reaper found the agent idle after its sessions: it ends as a
// launcher's WM_DESTROY would end it.
void EndAfterSessions() {
    if (AgentWindow) SendMessageA(AgentWindow, WM_DESTROY, 0, 0);
}

constexpr char kAgentWindowName[] = "Pelorin";

bool AnotherAgentRuns() {
    return FindWindowA(kAgentWindowName, kAgentWindowName) != nullptr;
}

void InitCommonControlsWithFallback() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_USEREX_CLASSES};
    if (!InitCommonControlsEx(&controls)) InitCommonControls();
}

// A start-up failure's text: Korean form koreanId, English form englishId (usually
// koreanId + 1).
struct StartupFailure {
    UINT koreanId;
    UINT englishId;
};

constexpr StartupFailure Bilingual(UINT id) {
    return {id, id + 1};
}

// Shown in a system-modal box without owner.
void ShowStartupFailure(StartupFailure failure) {
    wchar_t text[512] = L"";
    const bool korean = SystemLanguage == 0 || IsKoreanSystem();
    // Language 1042 reads the id as given; the wide call keeps Hangul intact whatever
    // the ANSI code page (the lock failure is shown in Korean on every system).
    LoadTextWide(kKoreanLanguage, AgentInstance, korean ? failure.koreanId : failure.englishId, text, 512);
    MessageBoxW(nullptr, text, L"Pelorin", MB_SYSTEMMODAL);
}

void LoadConfiguration(const char *installDir) {
    std::snprintf(g_agentConfig.ConfPath, sizeof g_agentConfig.ConfPath, "%s\\conf\\Pelorin.cfg", installDir);
    if (LoadAgentConfig(g_agentConfig.ConfPath) == -1) SetDefaultAgentConfig(&g_agentConfig);
}

// The shared tables in their fixed order; the failure to show, or nothing.
std::optional<StartupFailure> InitSharedTables() {
    if (InitSlot() != 0 || StartupFaultForced("slots"))
        return StartupFailure{IDS_SECURE_SLOTS_FAILED, IDS_SECURE_SLOTS_FAILED_EN};
    if (initSlots() != 0 || StartupFaultForced("cookies")) return Bilingual(IDS_COOKIE_SLOTS_FAILED);
    InitPidSlots();
    if (hostslots_init() != 0 || StartupFaultForced("hosts")) return Bilingual(IDS_HOST_SLOTS_FAILED);
    if (InitAddrSlot() != 0 || StartupFaultForced("addr")) return Bilingual(IDS_ADDR_SLOTS_FAILED);
    return std::nullopt;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    if (AnotherAgentRuns()) return 0;
    AgentInstance = instance;
    SetTextSource(instance, 0);

    RunMode = RunModeFromCommandLine(commandLine);
    AutoCloseFlag = ReadAutoCloseSetting();
    InitCommonControlsWithFallback();

    SystemLanguage = GetSystemDefaultLangID();
    SetTextSource(instance, SystemLanguage);
    KeepAliveSwitch = 1;
    WindowsFamily = WindowsFamilyFromVersion(GetVersion());

    char installDir[kPathBufferSize] = "";
    GetInstallDir(installDir, sizeof installDir);
    enc_deny_load(installDir);
    LoadConfiguration(installDir);
    InitSavedBrowserSettings(g_agentConfig.CSPIP, g_agentConfig.CSPPort);
    InitWinsock();
    g_proxyHooks.connectionStarted = ShowNormalTrayIconIfActive;
    g_proxyHooks.connectionEnded = ShowNormalTrayIcon;
    InstallSecureRoad();
    g_certDialogs.serverCertWarning = AskAboutServerCertificate;
    g_secureTrayIcon = SetTrayIcon;
    g_slotAutoCloseAction = EndAfterSessions;

    if (RunMode == kBrowserMode && !PointBrowsersAtAgent()) return 0;
    pac_cache_init();
    g_autoConfigLookup = AutoConfigAnswer;
    WriteSavedSettings();

    if (const auto failure = InitSharedTables()) {
        // The browsers get their own settings back before the box waits for the user.
        UndoStartup();
        ShowStartupFailure(*failure);
        return 0;
    }
    log_init_names(g_agentConfig.LogDir, "Pelorin");
    log_init_dir(g_agentConfig.LogLevel);
    log_write(2, "Pelorin started in %s mode", RunMode == kBrowserMode ? "browser" : "web-service");

    LoadStringA(instance, IDS_WINDOW_TITLE, AgentWindowTitle, sizeof AgentWindowTitle);
    LoadStringA(instance, IDS_WINDOW_CLASS, AgentClassName, sizeof AgentClassName);
    RegisterAgentClass(instance);
    if (!CreateAgentWindow(instance, SW_HIDE)) {
        UndoStartup();
        return 0;
    }
    const int code = RunAgentMessageLoop(instance);
    // Connection threads may still be running: the process ends here, which stops them
    // first, rather than through the C runtime's exit, whose destructors of the shared
    // tables and their locks would run under them.
    ExitProcess(static_cast<UINT>(code));
}
