#include "olekit/class_factory.h"

#include <new>

#include "olekit/com_object.h"

namespace olekit {
namespace {

class ClassFactory final : public IClassFactory, public ComObject<ClassFactory> {
public:
    explicit ClassFactory(CreateObject create) : create_(create) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Offer<IUnknown>(iid, IID_IUnknown, this, out) || Offer<IClassFactory>(iid, IID_IClassFactory, this, out))
            return S_OK;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        return create_(iid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        LockModule(lock != FALSE);
        return S_OK;
    }

private:
    CreateObject create_;
};

}  // namespace

HRESULT GetClassObject(std::span<const CreatableClass> classes, REFCLSID clsid, REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (const auto &entry : classes) {
        if (!IsEqualCLSID(clsid, *entry.clsid)) continue;
        return HandOut(new (std::nothrow) ClassFactory(entry.create), iid, out);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace olekit
