#include "olekit/ole_control.h"

#include <algorithm>
#include <new>

#include "olekit/module.h"

namespace olekit {
namespace {

constexpr wchar_t kWindowClass[] = L"OleKitControlWindow";
// 100 by 50 pixels at 96 dots per inch, in HIMETRIC units.
constexpr SIZEL kDefaultExtent{2646, 1323};

ATOM RegisterControlWindowClass(WNDPROC procedure) {
    static const ATOM atom = [procedure] {
        WNDCLASSW windowClass{};
        windowClass.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = ModuleInstance();
        windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
        windowClass.lpszClassName = kWindowClass;
        return RegisterClassW(&windowClass);
    }();
    return atom;
}

}  // namespace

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
        Offer<IOleInPlaceActiveObject>(iid, IID_IOleInPlaceActiveObject, this, out) ||
        Offer<IViewObject>(iid, IID_IViewObject, this, out) || Offer<IViewObject2>(iid, IID_IViewObject2, this, out) ||
        Offer<IPersist>(iid, IID_IPersist, static_cast<IPersistStreamInit *>(this), out) ||
        Offer<IPersistStreamInit>(iid, IID_IPersistStreamInit, this, out) ||
        Offer<IPersistPropertyBag>(iid, IID_IPersistPropertyBag, this, out) ||
        Offer<IProvideClassInfo>(iid, IID_IProvideClassInfo, this, out) ||
        Offer<IProvideClassInfo2>(iid, IID_IProvideClassInfo2, this, out) ||
        Offer<IConnectionPointContainer>(iid, IID_IConnectionPointContainer, this, out) ||
        Offer<ISpecifyPropertyPages>(iid, IID_ISpecifyPropertyPages, this, out))
        return S_OK;
    return E_NOINTERFACE;
}

// --- IDispatch ---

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

// --- IOleObject ---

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

HRESULT OleControl::ActivateInPlace(IOleClientSite *activeSite, HWND parent, LPCRECT position) {
    if (window_) {
        if (position) SetObjectRects(position, position);
        return S_OK;
    }
    IOleClientSite *site = clientSite_ ? clientSite_.get() : activeSite;
    if (!site) return E_UNEXPECTED;
    ComPtr<IOleInPlaceSite> inPlace = ComPtr<IOleClientSite>::Share(site).As<IOleInPlaceSite>(IID_IOleInPlaceSite);
    if (!inPlace) return E_NOINTERFACE;
    if (inPlace->CanInPlaceActivate() != S_OK) return E_FAIL;
    HRESULT hr = inPlace->OnInPlaceActivate();
    if (FAILED(hr)) return hr;

    HWND siteWindow = nullptr;
    if (FAILED(inPlace->GetWindow(&siteWindow)) || !siteWindow) siteWindow = parent;
    ComPtr<IOleInPlaceFrame> frame;
    ComPtr<IOleInPlaceUIWindow> document;
    RECT placed{}, clip{};
    OLEINPLACEFRAMEINFO frameInfo{};
    frameInfo.cb = sizeof frameInfo;
    if (FAILED(inPlace->GetWindowContext(frame.receive(), document.receive(), &placed, &clip, &frameInfo)) && position)
        placed = *position;
    if (position) placed = *position;

    if (!RegisterControlWindowClass(WindowProc)) hr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(hr)) {
        window_ = CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, placed.left,
                                  placed.top, placed.right - placed.left, placed.bottom - placed.top, siteWindow,
                                  nullptr, ModuleInstance(), this);
        if (!window_) hr = HRESULT_FROM_WIN32(GetLastError());
    }
    if (FAILED(hr)) {
        inPlace->OnInPlaceDeactivate();
        return hr;
    }
    inPlaceSite_ = inPlace;
    return S_OK;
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
    extent_ = *size;
    return S_OK;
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

// --- In-place objects ---

STDMETHODIMP OleControl::GetWindow(HWND *window) {
    if (!window) return E_POINTER;
    *window = window_;
    return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP OleControl::InPlaceDeactivate() {
    if (window_) {
        DestroyWindow(window_);
        window_ = nullptr;
    }
    if (inPlaceSite_) {
        inPlaceSite_->OnInPlaceDeactivate();
        inPlaceSite_.reset();
    }
    return S_OK;
}

STDMETHODIMP OleControl::SetObjectRects(LPCRECT position, LPCRECT) {
    if (!position) return E_POINTER;
    if (window_)
        MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    return S_OK;
}

LRESULT CALLBACK OleControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *control = reinterpret_cast<OleControl *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_PAINT && control) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        control->DrawContent(dc, client);
        EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_ERASEBKGND) return 1;  // the drawing covers the whole window
    return DefWindowProcW(window, message, wParam, lParam);
}

// --- IViewObject2 ---

STDMETHODIMP OleControl::Draw(DWORD aspect, LONG, void *, DVTARGETDEVICE *, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                              BOOL(STDMETHODCALLTYPE *)(ULONG_PTR), ULONG_PTR) {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (!dc || !bounds) return E_INVALIDARG;
    const RECT rect{bounds->left, bounds->top, bounds->right, bounds->bottom};
    DrawContent(dc, rect);
    return S_OK;
}

STDMETHODIMP OleControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink *sink) {
    viewAspects_ = aspects;
    viewFlags_ = flags;
    viewSink_ = ComPtr<IAdviseSink>::Share(sink);
    return S_OK;
}

STDMETHODIMP OleControl::GetAdvise(DWORD *aspects, DWORD *flags, IAdviseSink **sink) {
    if (aspects) *aspects = viewAspects_;
    if (flags) *flags = viewFlags_;
    if (sink) *sink = ComPtr<IAdviseSink>(viewSink_).release();
    return S_OK;
}

STDMETHODIMP OleControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE *, LPSIZEL size) {
    return GetExtent(aspect, size);
}

// --- Persistence ---

STDMETHODIMP OleControl::GetClassID(CLSID *clsid) {
    return GetUserClassID(clsid);
}

STDMETHODIMP OleControl::Load(LPSTREAM stream) {
    if (!stream) return E_POINTER;
    DWORD version = 0;
    ULONG read = 0;
    const HRESULT hr = stream->Read(&version, sizeof version, &read);
    if (FAILED(hr)) return hr;
    if (read != sizeof version) return STG_E_READFAULT;
    version_ = version;
    dirty_ = false;
    return S_OK;
}

STDMETHODIMP OleControl::Save(LPSTREAM stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    const DWORD version = identity_.persistedVersion;
    const HRESULT hr = stream->Write(&version, sizeof version, nullptr);
    if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
    return hr;
}

STDMETHODIMP OleControl::GetSizeMax(ULARGE_INTEGER *size) {
    if (!size) return E_POINTER;
    size->QuadPart = sizeof(DWORD);
    return S_OK;
}

STDMETHODIMP OleControl::InitNew() {
    version_ = identity_.persistedVersion;
    extent_ = kDefaultExtent;
    dirty_ = false;
    return S_OK;
}

STDMETHODIMP OleControl::Load(IPropertyBag *bag, IErrorLog *log) {
    if (!bag) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    // A page that names no version gets the default one.
    if (SUCCEEDED(bag->Read(L"_Version", &value, log)) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)))
        version_ = static_cast<DWORD>(V_I4(&value));
    else
        version_ = identity_.persistedVersion;
    VariantClear(&value);
    dirty_ = false;
    return S_OK;
}

STDMETHODIMP OleControl::Save(IPropertyBag *bag, BOOL clearDirty, BOOL) {
    if (!bag) return E_POINTER;
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    V_I4(&value) = static_cast<LONG>(identity_.persistedVersion);
    const HRESULT hr = bag->Write(L"_Version", &value);
    if (SUCCEEDED(hr) && clearDirty) dirty_ = false;
    return hr;
}

// --- Class information, events and pages ---

STDMETHODIMP OleControl::GetClassInfo(ITypeInfo **info) {
    return LoadTypeInfo(*identity_.clsid, info);
}

STDMETHODIMP OleControl::GetGUID(DWORD kind, GUID *guid) {
    if (!guid) return E_POINTER;
    if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
    *guid = *identity_.eventsIid;
    return S_OK;
}

STDMETHODIMP OleControl::FindConnectionPoint(REFIID iid, IConnectionPoint **point) {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (!IsEqualIID(iid, *identity_.eventsIid)) return CONNECT_E_NOCONNECTION;
    events_.AddRef();
    *point = &events_;
    return S_OK;
}

STDMETHODIMP OleControl::GetPages(CAUUID *pages) {
    if (!pages) return E_POINTER;
    pages->cElems = 0;
    pages->pElems = nullptr;
    if (!identity_.propertyPage) return S_OK;
    pages->pElems = static_cast<GUID *>(CoTaskMemAlloc(sizeof(GUID)));
    if (!pages->pElems) return E_OUTOFMEMORY;
    pages->pElems[0] = *identity_.propertyPage;
    pages->cElems = 1;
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
