// OleControl's IDispatch: type information from the module's type library, members from
// the control.
#include "olekit/ole_control.h"

#include "olekit/module.h"

namespace olekit {

HRESULT OleControl::LoadTypeInfo(REFGUID guid, ITypeInfo **info) {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (!typeLib_) {
        const HRESULT hr = LoadTypeLibEx(ModulePath().c_str(), REGKIND_NONE, typeLib_.receive());
        if (FAILED(hr)) return hr;
    }
    return typeLib_->GetTypeInfoOfGuid(guid, info);
}

STDMETHODIMP OleControl::GetTypeInfoCount(UINT *count) {
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP OleControl::GetTypeInfo(UINT index, LCID, ITypeInfo **info) {
    if (index != 0) return DISP_E_BADINDEX;
    return LoadTypeInfo(*identity_.dispatchIid, info);
}

STDMETHODIMP OleControl::GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID, DISPID *ids) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return DispatchIds(names, count, ids);
}

STDMETHODIMP OleControl::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                EXCEPINFO *exception, UINT *argumentError) {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    DISPPARAMS none{};
    return DispatchInvoke(id, flags, params ? params : &none, result, exception, argumentError);
}

}  // namespace olekit
