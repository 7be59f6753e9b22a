// The toolkit stand-in's module: class objects, unload answer and self-registration.
#include <windows.h>
#include <olectl.h>

#include <vector>

#include "olekit/class_factory.h"
#include "olekit/module.h"
#include "olekit/registrar.h"
#include "toolkit_ids.h"

namespace {

constexpr olekit::CreatableClass kClasses[] = {
    {&soapkit::kHttpConnectorClass, soapkit::CreateHttpConnector},
    {&soapkit::kSerializerClass, soapkit::CreateSerializer},
    {&soapkit::kReaderClass, soapkit::CreateReader},
};

std::vector<olekit::ClassRegistration> Registrations() {
    auto entry = [](const CLSID &clsid, const wchar_t *name, const wchar_t *progId) {
        olekit::ClassRegistration r;
        r.clsid = clsid;
        r.description = name;
        r.progId = progId;
        r.threadingModel = L"Both";
        return r;
    };
    return {entry(soapkit::kHttpConnectorClass, L"HttpConnector30 Class", soapkit::kConnectorProgId),
            entry(soapkit::kSerializerClass, L"SoapSerializer30 Class", soapkit::kSerializerProgId),
            entry(soapkit::kReaderClass, L"SoapReader30 Class", soapkit::kReaderProgId)};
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
    return olekit::GetClassObject(kClasses, clsid, iid, out);
}

extern "C" HRESULT WINAPI DllCanUnloadNow() {
    return olekit::CanUnloadNow();
}

extern "C" HRESULT WINAPI DllRegisterServer() {
    try {
        return olekit::RegisterClasses(Registrations(), olekit::ModulePath());
    } catch (...) { return E_OUTOFMEMORY; }
}

extern "C" HRESULT WINAPI DllUnregisterServer() {
    try {
        return olekit::UnregisterClasses(Registrations());
    } catch (...) { return E_OUTOFMEMORY; }
}
