// The common frame of the toolkit's objects: reference counting, QueryInterface for
// IUnknown, IDispatch and the class's own dispatch interface, and IDispatch over the
// class's member table (no type information).
#pragma once

#include "olekit/com_object.h"
#include "olekit/dispatch.h"

namespace soapkit {

template <class T>
class DispatchObject : public IDispatch, public olekit::ComObject<DispatchObject<T>> {
public:
    DispatchObject(const IID &iid, olekit::DispatchTable<T> table) : iid_(iid), table_(table) {}

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, iid_)) {
            AddRef();
            *out = static_cast<IDispatch *>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return this->AddReference(); }
    STDMETHODIMP_(ULONG) Release() override { return this->ReleaseReference(); }

    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        if (!count) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **info) override {
        if (info) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        return table_.IdsOfNames(names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *exception, UINT *argumentError) override {
        if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        DISPPARAMS none{};
        return table_.Invoke(static_cast<T &>(*this), id, flags, params ? params : &none, result, exception,
                             argumentError);
    }

private:
    const IID iid_;
    const olekit::DispatchTable<T> table_;
};

}  // namespace soapkit
