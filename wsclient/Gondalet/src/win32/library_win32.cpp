#include "library_win32.h"

#include <objbase.h>

#include "agent_link_win32.h"
#include "log_win32.h"
#include "request_body.h"
#include "settings_win32.h"
#include "text_format.h"

namespace gondalet {
namespace {

HINSTANCE g_module = nullptr;
CRITICAL_SECTION g_callLock;
CRITICAL_SECTION g_startLock;
bool g_started = false;

Settings g_settings;
Stores g_stores;
EngineObjects *g_engine = nullptr;  // made at start-up, so nothing of COM runs before it
AgentLinkState g_agentLink;

}  // namespace

const Settings &LibrarySettings() {
    return g_settings;
}
Stores &LibraryStores() {
    return g_stores;
}
AgentLinkState &AgentLink() {
    return g_agentLink;
}

// Callers run after EnsureStarted, which makes the engine's objects.
EngineObjects &Engine() {
    return *g_engine;
}

CallLock::CallLock() {
    EnterCriticalSection(&g_callLock);
}
CallLock::~CallLock() {
    LeaveCriticalSection(&g_callLock);
}

void AttachLibrary(HINSTANCE module) {
    g_module = module;
    InitializeCriticalSection(&g_callLock);
    InitializeCriticalSection(&g_startLock);
}

void EnsureStarted() {
    struct Held {
        Held() { EnterCriticalSection(&g_startLock); }
        ~Held() { LeaveCriticalSection(&g_startLock); }
    } held;
    if (!g_started) {
        g_started = true;
        g_engine = new EngineObjects();
        LoadSettings(g_module, g_settings);
        LogWrite(kEqualsLine);
        LogWrite(Format("Gondalet.DLL[%s] Initializing", std::string(kLibraryVersion).c_str()));
        const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        if (FAILED(hr)) Trace("(WARNING) CoInitialize failed.");
        if (g_settings.ManagesAgent()) ProxyStart();
    }
}

void ClearParams() {
    g_stores.params.Clear();
}

void ClearResults() {
    g_stores.results.Clear();
    LogWrite(kDashLine);
}

void DetachLibrary(bool processEnding) {
    DeleteCriticalSection(&g_callLock);
    if (g_started) {
        if (g_settings.ManagesAgent()) ProxyStopAtExit();
        Trace("Clear map()");
        ClearParams();
        ClearResults();
        // At process end the COM objects' modules may be gone already: they are left as
        // they are. After FreeLibrary they are released.
        if (!processEnding && g_engine) {
            if (g_engine->connector) {
                try {
                    g_engine->connector.Call(L"Reset");
                } catch (const ComFailure &) {}
            }
            delete g_engine;
        }
        g_engine = nullptr;
        LogWrite("Gondalet.DLL Terminating");
        LogWrite(kEqualsLine);
    }
    DeleteCriticalSection(&g_startLock);
}

}  // namespace gondalet
