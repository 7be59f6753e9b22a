// OleControl's events: IConnectionPointContainer and the one connection point of its event
// interface.
#include "olekit/ole_control.h"

#include <algorithm>

namespace olekit {

STDMETHODIMP OleControl::FindConnectionPoint(REFIID iid, IConnectionPoint **point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!IsEqualIID(iid, *identity_.eventsIid)) return CONNECT_E_NOCONNECTION;
    events_.AddRef();
    *point = &events_;
    return S_OK;
}

STDMETHODIMP OleControl::EventPoint::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IConnectionPoint)) {
        AddRef();
        *out = this;
        return S_OK;
    }
    return E_NOINTERFACE;
}

STDMETHODIMP OleControl::EventPoint::GetConnectionInterface(IID *iid) {
    if (!iid) return E_POINTER;
    *iid = *owner_.identity_.eventsIid;
    return S_OK;
}

STDMETHODIMP OleControl::EventPoint::GetConnectionPointContainer(IConnectionPointContainer **container) {
    if (!container) return E_POINTER;
    owner_.AddRef();
    *container = &owner_;
    return S_OK;
}

STDMETHODIMP OleControl::EventPoint::Advise(IUnknown *sink, DWORD *cookie) {
    if (!sink || !cookie) return E_POINTER;
    *cookie = 0;
    // The sink must speak the event interface (or plain IDispatch, as script hosts do).
    ComPtr<IUnknown> events;
    if (FAILED(sink->QueryInterface(*owner_.identity_.eventsIid, events.receive_void())) &&
        FAILED(sink->QueryInterface(IID_IDispatch, events.receive_void())))
        return CONNECT_E_CANNOTCONNECT;
    sinks_.emplace_back(nextCookie_, std::move(events));
    *cookie = nextCookie_++;
    return S_OK;
}

STDMETHODIMP OleControl::EventPoint::Unadvise(DWORD cookie) {
    const auto found =
        std::find_if(sinks_.begin(), sinks_.end(), [cookie](const auto &s) { return s.first == cookie; });
    if (found == sinks_.end()) return CONNECT_E_NOCONNECTION;
    sinks_.erase(found);
    return S_OK;
}

}  // namespace olekit
