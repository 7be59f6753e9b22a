#include "atl_registrar.h"

#include <unknwn.h>

#include "olekit/com_ptr.h"

namespace tamsel {

// The registrar's interface as atl.dll serves it (slots in this order). Outside the
// anonymous namespace: with no class of this file implementing an interface of internal
// linkage, the optimiser would take every call through it for unreachable.
struct ScriptRegistrar : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE AddReplacement(LPCOLESTR key, LPCOLESTR item) = 0;
    virtual HRESULT STDMETHODCALLTYPE ClearReplacements() = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceRegisterSz(LPCOLESTR file, LPCOLESTR id, LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregisterSz(LPCOLESTR file, LPCOLESTR id, LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE FileRegister(LPCOLESTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE FileUnregister(LPCOLESTR file) = 0;
    virtual HRESULT STDMETHODCALLTYPE StringRegister(LPCOLESTR script) = 0;
    virtual HRESULT STDMETHODCALLTYPE StringUnregister(LPCOLESTR script) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceRegister(LPCOLESTR file, UINT id, LPCOLESTR type) = 0;
    virtual HRESULT STDMETHODCALLTYPE ResourceUnregister(LPCOLESTR file, UINT id, LPCOLESTR type) = 0;
};

namespace {

const CLSID kRegistrarClass = {0x44EC053A, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};
const IID kRegistrarInterface = {0x44EC053B, 0x400F, 0x11D0, {0x9D, 0xCD, 0x00, 0xA0, 0xC9, 0x03, 0x91, 0xD3}};

// atl.dll's own class object: registration does not depend on the registrar class being
// registered.
HRESULT CreateRegistrar(HMODULE atl, ScriptRegistrar **out) {
    using GetClassObject = HRESULT(STDAPICALLTYPE *)(REFCLSID, REFIID, void **);
    const auto get =
        reinterpret_cast<GetClassObject>(reinterpret_cast<void *>(GetProcAddress(atl, "DllGetClassObject")));
    if (!get) return E_NOINTERFACE;
    olekit::ComPtr<IClassFactory> factory;
    HRESULT hr = get(kRegistrarClass, IID_IClassFactory, factory.receive_void());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, kRegistrarInterface, reinterpret_cast<void **>(out));
}

}  // namespace

HRESULT ApplyRegistryScript(const std::wstring &modulePath, UINT resource, bool doRegister) {
    HMODULE atl = LoadLibraryW(L"atl.dll");
    if (!atl) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr;
    {
        olekit::ComPtr<ScriptRegistrar> registrar;
        hr = CreateRegistrar(atl, registrar.receive());
        if (SUCCEEDED(hr)) hr = registrar->AddReplacement(L"MODULE", modulePath.c_str());
        if (SUCCEEDED(hr))
            hr = doRegister ? registrar->ResourceRegister(modulePath.c_str(), resource, L"REGISTRY")
                            : registrar->ResourceUnregister(modulePath.c_str(), resource, L"REGISTRY");
    }
    FreeLibrary(atl);
    return hr;
}

}  // namespace tamsel
