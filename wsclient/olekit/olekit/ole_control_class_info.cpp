// OleControl's IProvideClassInfo2: its coclass and default source interface.
#include "olekit/ole_control.h"

namespace olekit {

STDMETHODIMP OleControl::GetClassInfo(ITypeInfo **info) {
    return LoadTypeInfo(*identity_.clsid, info);
}

STDMETHODIMP OleControl::GetGUID(DWORD kind, GUID *guid) {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = *identity_.eventsIid;
    return S_OK;
}

}  // namespace olekit
