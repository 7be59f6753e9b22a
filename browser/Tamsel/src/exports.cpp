// Tamsel.dll's module: the class object (which first makes sure the agent runs and
// registers the page's process with it), the unload answer (which signs the process off)
// and registration from its registry script (resource "REGISTRY" 102) through the
// system's ATL registrar.
#include <windows.h>
#include <olectl.h>

#include "Tamsel.h"
#include "agent_launch.h"
#include "agent_text.h"
#include "olekit/class_factory.h"
#include "olekit/module.h"
#include "olekit/registrar.h"
#include "atl_registrar.h"
#include "pelorin_control.h"
#include "tamsel_resources.h"

namespace {

constexpr olekit::CreatableClass kClasses[] = {{&CLSID_Pelorin, tamsel::CreateControl}};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        olekit::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out) {
    const DWORD process = GetCurrentProcessId();
    const DWORD thread = GetCurrentThreadId();
    if (!tamsel::AgentPresent()) tamsel::LaunchAgent();
    if (tamsel::AgentPresent()) {
        Sleep(500);
        tamsel::SendToAgent(agentlink::kProxyStart, process, thread);
    } else {
        MessageBoxA(nullptr, "hProxy == NULL error !", "test", MB_OK);
    }
    return olekit::GetClassObject(kClasses, clsid, iid, out);
}

// The sign-off goes with the answer that lets COM unload the module: a page still holding
// the control keeps its registration with the agent.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    const HRESULT answer = olekit::CanUnloadNow();
    if (answer == S_OK) tamsel::SendToAgent(agentlink::kProxyClose, GetCurrentProcessId(), GetCurrentThreadId());
    return answer;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    try {
        const std::wstring module = olekit::ModulePath();
        if (FAILED(tamsel::ApplyRegistryScript(module, IDR_PELORIN, true))) return SELFREG_E_CLASS;
        if (FAILED(olekit::RegisterModuleTypeLib(module))) return SELFREG_E_TYPELIB;
        return S_OK;
    } catch (...) { return E_OUTOFMEMORY; }
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    try {
        const std::wstring module = olekit::ModulePath();
        const HRESULT typeLib = olekit::UnregisterModuleTypeLib(module);
        if (FAILED(tamsel::ApplyRegistryScript(module, IDR_PELORIN, false))) return SELFREG_E_CLASS;
        return FAILED(typeLib) ? SELFREG_E_TYPELIB : S_OK;
    } catch (...) { return E_OUTOFMEMORY; }
}
