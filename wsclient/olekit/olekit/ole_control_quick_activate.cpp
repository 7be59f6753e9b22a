// OleControl's IQuickActivate: the container's site and sinks in one call.
#include "olekit/ole_control.h"

#include <cstddef>

namespace olekit {

STDMETHODIMP OleControl::QuickActivate(QACONTAINER *container, QACONTROL *control) {
    if (!container || !control) return E_POINTER;
    // Older containers pass shorter records: what is read and written must be inside them.
    if (container->cbSize < offsetof(QACONTAINER, dwAmbientFlags) ||
        control->cbSize < offsetof(QACONTROL, dwPointerActivationPolicy))
        return E_INVALIDARG;
    HRESULT hr = SetClientSite(container->pClientSite);
    if (FAILED(hr)) return hr;
    if (container->pAdviseSink) SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    DWORD eventCookie = 0;
    if (container->pUnkEventSink) events_.Advise(container->pUnkEventSink, &eventCookie);
    control->dwMiscStatus = identity_.miscStatus;
    control->dwViewStatus = identity_.viewStatus;
    control->dwEventCookie = eventCookie;
    control->dwPropNotifyCookie = 0;  // no property notifications
    if (control->cbSize >= sizeof(QACONTROL)) control->dwPointerActivationPolicy = 0;
    return S_OK;
}

}  // namespace olekit
