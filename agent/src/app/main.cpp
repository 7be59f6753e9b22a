// Program entry of the agent: run mode, single instance, configuration, browsers,
// tables, the hidden window and the message loop.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>

#include "agent_config.h"
#include "agent_state.h"
#include "agent_window.h"
#include "install_dir.h"
#include "lifecycle.h"
#include "log.h"
#include "pending_services.h"
#include "resource_ids.h"
#include "startup_faults.h"
#include "texts.h"

namespace {

constexpr char kAgentWindowName[] = "Pelorin";

bool AnotherAgentRuns()
{
    return FindWindowA(kAgentWindowName, kAgentWindowName) != nullptr;
}

void InitCommonControlsWithFallback()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_USEREX_CLASSES};
    if (!InitCommonControlsEx(&controls))
        InitCommonControls();
}

// A start-up failure: the text (Korean form koreanId, English form englishId) in a
// system-modal box without owner.
void ShowStartupFailure(UINT koreanId, UINT englishId)
{
    char text[512] = "";
    const bool korean = SystemLanguage == 0 || IsKoreanSystem();
    load_text(kKoreanLanguage, AgentInstance, korean ? koreanId : englishId, text, sizeof text);
    MessageBoxA(nullptr, text, kAgentWindowName, MB_SYSTEMMODAL);
}

void ShowStartupFailure(UINT id)
{
    ShowStartupFailure(id, id + 1);
}

void LoadConfiguration(const char* installDir)
{
    std::snprintf(g_agentConfig.ConfPath, sizeof g_agentConfig.ConfPath, "%s\\conf\\Pelorin.cfg",
                  installDir);
    if (LoadAgentConfig(g_agentConfig.ConfPath) == -1)
        SetDefaultAgentConfig(&g_agentConfig);
}

// The shared tables in their fixed order; false after the failure was shown.
bool InitSharedTables()
{
    if (InitSlot() != 0 || StartupFaultForced("slots")) {
        ShowStartupFailure(IDS_SECURE_SLOTS_FAILED, IDS_SECURE_SLOTS_FAILED_EN);
        return false;
    }
    if (initSlots() != 0 || StartupFaultForced("cookies")) {
        ShowStartupFailure(IDS_COOKIE_SLOTS_FAILED);
        return false;
    }
    InitPidSlots();
    if (hostslots_init() != 0 || StartupFaultForced("hosts")) {
        ShowStartupFailure(IDS_HOST_SLOTS_FAILED);
        return false;
    }
    if (InitAddrSlot() != 0 || StartupFaultForced("addr")) {
        ShowStartupFailure(IDS_ADDR_SLOTS_FAILED);
        return false;
    }
    return true;
}

int RunMessageLoop(HINSTANCE instance)
{
    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_AGENT_ACCELERATORS));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!TranslateAcceleratorA(message.hwnd, accelerators, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    return static_cast<int>(message.wParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    if (AnotherAgentRuns())
        return 0;
    AgentInstance = instance;
    set_text_source(instance, 0);

    RunMode = RunModeFromCommandLine(commandLine);
    AutoCloseFlag = ReadAutoCloseSetting();
    InitCommonControlsWithFallback();
    if (InitLocks() != 0 || StartupFaultForced("locks")) {
        ShowStartupFailure(IDS_MUTEX_FAILED);
        return 0;
    }

    SystemLanguage = GetSystemDefaultLangID();
    set_text_source(instance, SystemLanguage);
    KeepAliveSwitch = 1;
    WindowsFamily = WindowsFamilyFromVersion(GetVersion());

    char installDir[kPathBufferSize] = "";
    GetInstallDir(installDir, sizeof installDir);
    enc_deny_load(installDir);
    LoadConfiguration(installDir);
    std::snprintf(SavedBrowserSettings.AgentProxyString,
                  sizeof SavedBrowserSettings.AgentProxyString, "http=%s:%d",
                  g_agentConfig.CSPIP, g_agentConfig.CSPPort);
    InitWinsock();

    if (RunMode == kBrowserMode && !PointBrowsersAtAgent())
        return 0;
    pac_cache_init();
    WriteSavedSettingsFile();

    if (!InitSharedTables()) {
        UndoStartup();
        return 0;
    }
    log_init_names(g_agentConfig.LogDir, "Pelorin");
    log_init_dir(g_agentConfig.LogLevel);
    log_write(2, "Pelorin started in %s mode",
              RunMode == kBrowserMode ? "browser" : "web-service");

    LoadStringA(instance, IDS_WINDOW_TITLE, AgentWindowTitle, sizeof AgentWindowTitle);
    LoadStringA(instance, IDS_WINDOW_CLASS, AgentClassName, sizeof AgentClassName);
    RegisterAgentClass(instance);
    if (!CreateAgentWindow(instance, SW_HIDE)) {
        UndoStartup();
        return 0;
    }
    return RunMessageLoop(instance);
}
