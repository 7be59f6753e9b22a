// OleControl's construction and its interface map (QueryInterface).
#include "olekit/ole_control.h"

namespace olekit {

OleControl::OleControl(const ControlIdentity &identity)
    : identity_(identity), events_(*this), extent_(kDefaultExtent), version_(identity.persistedVersion) {}

OleControl::~OleControl() {
    if (window_) DestroyWindow(window_);
}

STDMETHODIMP OleControl::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (Offer<IUnknown>(iid, IID_IUnknown, static_cast<IDispatch *>(this), out) ||
        Offer<IDispatch>(iid, IID_IDispatch, this, out) || Offer<IDispatch>(iid, *identity_.dispatchIid, this, out) ||
        Offer<IOleObject>(iid, IID_IOleObject, this, out) || Offer<IOleControl>(iid, IID_IOleControl, this, out) ||
        Offer<IOleWindow>(iid, IID_IOleWindow, static_cast<IOleInPlaceObject *>(this), out) ||
        Offer<IOleInPlaceObject>(iid, IID_IOleInPlaceObject, this, out) ||
        Offer<IOleInPlaceObjectWindowless>(iid, IID_IOleInPlaceObjectWindowless, this, out) ||
        Offer<IOleInPlaceActiveObject>(iid, IID_IOleInPlaceActiveObject, this, out) ||
        Offer<IViewObject>(iid, IID_IViewObject, this, out) || Offer<IViewObject2>(iid, IID_IViewObject2, this, out) ||
        Offer<IViewObjectEx>(iid, IID_IViewObjectEx, this, out) ||
        Offer<IPersist>(iid, IID_IPersist, static_cast<IPersistStreamInit *>(this), out) ||
        Offer<IPersistStreamInit>(iid, IID_IPersistStreamInit, this, out) ||
        Offer<IPersistPropertyBag>(iid, IID_IPersistPropertyBag, this, out) ||
        Offer<IPersistStorage>(iid, IID_IPersistStorage, this, out) ||
        Offer<IQuickActivate>(iid, IID_IQuickActivate, this, out) ||
        Offer<IDataObject>(iid, IID_IDataObject, this, out) ||
        Offer<IProvideClassInfo>(iid, IID_IProvideClassInfo, this, out) ||
        Offer<IProvideClassInfo2>(iid, IID_IProvideClassInfo2, this, out) ||
        Offer<IConnectionPointContainer>(iid, IID_IConnectionPointContainer, this, out) ||
        Offer<ISpecifyPropertyPages>(iid, IID_ISpecifyPropertyPages, this, out))
        return S_OK;
    return E_NOINTERFACE;
}

}  // namespace olekit
