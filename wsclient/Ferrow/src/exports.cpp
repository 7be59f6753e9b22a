// Ferrow.ocx's module: class objects, unload answer and self-registration. The module's
// start (COM for the thread, then loading Gondalet) runs when a class object is handed
// out, and its end when the unload answer lets the file go: neither under the loader lock,
// which DllMain holds.
#include <windows.h>
#include <olectl.h>

#include <vector>

#include "Ferrow.h"
#include "ferrow_control.h"
#include "ferrow_resources.h"
#include "gondalet_binding.h"
#include "olekit/class_factory.h"
#include "olekit/module.h"
#include "olekit/registrar.h"

namespace {

constexpr olekit::CreatableClass kClasses[] = {
    {&ferrow::kControlClass, ferrow::CreateControl},
    {&ferrow::kPropertyPageClass, ferrow::CreatePropertyPage},
};

std::vector<olekit::ClassRegistration> Registrations() {
    olekit::ClassRegistration control;
    control.clsid = ferrow::kControlClass;
    control.description = L"Ferrow Control";
    control.progId = L"FERROW.FerrowCtrl.1";
    control.control = true;
    control.toolboxBitmap = IDB_FERROW_TOOLBOX;
    control.miscStatus = 0x20191;
    control.typeLib = &LIBID_FERROWLib;
    control.version = L"1.0";

    olekit::ClassRegistration page;
    page.clsid = ferrow::kPropertyPageClass;
    page.description = L"Ferrow Property Page";
    page.progId = L"FERROW.FerrowPropPage.1";
    return {control, page};
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        olekit::SetModuleInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void **out) {
    const HRESULT hr = olekit::GetClassObject(kClasses, clsid, iid, out);
    // Started once the class object lives, so the module cannot fall unused in between.
    if (SUCCEEDED(hr)) ferrow::StartModule();
    return hr;
}

// COM unloads the file right after S_OK: the module ends first, here, on the asking thread.
extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return ferrow::EndModuleForUnload() ? S_OK : S_FALSE;
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    try {
        const std::wstring module = olekit::ModulePath();
        if (FAILED(olekit::RegisterModuleTypeLib(module))) return SELFREG_E_TYPELIB;
        return olekit::RegisterClasses(Registrations(), module);
    } catch (...) { return E_OUTOFMEMORY; }
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    try {
        if (FAILED(olekit::UnregisterModuleTypeLib(olekit::ModulePath()))) return SELFREG_E_TYPELIB;
        return olekit::UnregisterClasses(Registrations());
    } catch (...) { return E_OUTOFMEMORY; }
}
