// OleControl as an embedded object: IOleObject (client site, verbs, extent, advise sinks,
// status) and IOleControl.
#include "olekit/ole_control.h"

namespace olekit {

STDMETHODIMP OleControl::SetClientSite(IOleClientSite *site) {
    if (!site) InPlaceDeactivate();
    clientSite_ = ComPtr<IOleClientSite>::Share(site);
    return S_OK;
}

STDMETHODIMP OleControl::GetClientSite(IOleClientSite **site) {
    if (!site) return E_POINTER;
    *site = ComPtr<IOleClientSite>(clientSite_).release();
    return S_OK;
}

STDMETHODIMP OleControl::Close(DWORD) {
    InPlaceDeactivate();
    if (adviseHolder_) adviseHolder_->SendOnClose();
    return S_OK;
}

STDMETHODIMP OleControl::DoVerb(LONG verb, LPMSG, IOleClientSite *activeSite, LONG, HWND parent, LPCRECT position) {
    switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
        return ActivateInPlace(activeSite, parent, position);
    case OLEIVERB_HIDE:
        return InPlaceDeactivate();
    default: {
        // Unknown verbs run the primary verb, as containers expect.
        const HRESULT hr = ActivateInPlace(activeSite, parent, position);
        return FAILED(hr) ? hr : OLEOBJ_S_INVALIDVERB;
    }
    }
}

STDMETHODIMP OleControl::EnumVerbs(IEnumOLEVERB **verbs) {
    return OleRegEnumVerbs(*identity_.clsid, verbs);
}

STDMETHODIMP OleControl::GetUserClassID(CLSID *clsid) {
    if (!clsid) return E_POINTER;
    *clsid = *identity_.clsid;
    return S_OK;
}

STDMETHODIMP OleControl::GetUserType(DWORD form, LPOLESTR *name) {
    return OleRegGetUserType(*identity_.clsid, form, name);
}

STDMETHODIMP OleControl::SetExtent(DWORD aspect, SIZEL *size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    const bool changed = size->cx != extent_.cx || size->cy != extent_.cy;
    extent_ = *size;
    if (changed) ContentChanged();
    return S_OK;
}

void OleControl::ContentChanged() {
    if (viewSink_) viewSink_->OnViewChange(DVASPECT_CONTENT, -1);
    if (dataAdviseHolder_) dataAdviseHolder_->SendOnDataChange(this, 0, 0);
}

STDMETHODIMP OleControl::GetExtent(DWORD aspect, SIZEL *size) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!size) return E_POINTER;
    *size = extent_;
    return S_OK;
}

STDMETHODIMP OleControl::Advise(IAdviseSink *sink, DWORD *cookie) {
    if (!adviseHolder_) {
        const HRESULT hr = CreateOleAdviseHolder(adviseHolder_.receive());
        if (FAILED(hr)) return hr;
    }
    return adviseHolder_->Advise(sink, cookie);
}

STDMETHODIMP OleControl::Unadvise(DWORD cookie) {
    return adviseHolder_ ? adviseHolder_->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP OleControl::EnumAdvise(IEnumSTATDATA **advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    return adviseHolder_ ? adviseHolder_->EnumAdvise(advise) : E_FAIL;
}

STDMETHODIMP OleControl::GetMiscStatus(DWORD, DWORD *status) {
    if (!status) return E_POINTER;
    *status = identity_.miscStatus;
    return S_OK;
}

// --- IOleControl ---

STDMETHODIMP OleControl::GetControlInfo(CONTROLINFO *info) {
    if (!info) return E_POINTER;
    if (info->cb < sizeof(CONTROLINFO)) return E_INVALIDARG;
    info->hAccel = nullptr;
    info->cAccel = 0;
    info->dwFlags = 0;
    return S_OK;
}

}  // namespace olekit
