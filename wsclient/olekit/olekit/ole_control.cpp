#include "olekit/ole_control.h"

#include <shlobj.h>

#include <algorithm>
#include <cstddef>
#include <new>

#include "olekit/module.h"

namespace olekit {
namespace {

constexpr wchar_t kWindowClass[] = L"OleKitControlWindow";
// 100 by 50 pixels at 96 dots per inch, in HIMETRIC units.
constexpr SIZEL kDefaultExtent{2646, 1323};
// The one format of the data object: the content as a metafile picture.
constexpr FORMATETC kPictureFormat{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
constexpr wchar_t kContentsStream[] = L"Contents";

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
    if (inPlaceSite_) {
        if (position) SetObjectRects(position, position);
        return S_OK;
    }
    IOleClientSite *site = clientSite_ ? clientSite_.get() : activeSite;
    if (!site) return E_UNEXPECTED;
    const ComPtr<IOleClientSite> shared = ComPtr<IOleClientSite>::Share(site);
    // A container that draws windowless controls itself gets one.
    if (auto windowless = shared.As<IOleInPlaceSiteWindowless>(IID_IOleInPlaceSiteWindowless);
        windowless && windowless->CanWindowlessActivate() == S_OK)
        return ActivateWindowless(windowless, position);
    ComPtr<IOleInPlaceSite> inPlace = shared.As<IOleInPlaceSite>(IID_IOleInPlaceSite);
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
    position_ = placed;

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

HRESULT OleControl::ActivateWindowless(const ComPtr<IOleInPlaceSiteWindowless> &site, LPCRECT position) {
    if (site->CanInPlaceActivate() != S_OK) return E_FAIL;
    BOOL noRedraw = FALSE;
    const HRESULT hr = site->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS);
    if (FAILED(hr)) return hr;
    if (position) {
        position_ = *position;
    } else {
        ComPtr<IOleInPlaceFrame> frame;
        ComPtr<IOleInPlaceUIWindow> document;
        RECT clip{};
        OLEINPLACEFRAMEINFO frameInfo{};
        frameInfo.cb = sizeof frameInfo;
        site->GetWindowContext(frame.receive(), document.receive(), &position_, &clip, &frameInfo);
    }
    windowlessSite_ = site;
    inPlaceSite_ = site.As<IOleInPlaceSite>(IID_IOleInPlaceSite);
    if (!noRedraw) site->InvalidateRect(&position_, FALSE);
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
    if (windowlessSite_) {
        windowlessSite_->OnInPlaceDeactivateEx(TRUE);
        windowlessSite_.reset();
        inPlaceSite_.reset();
    } else if (inPlaceSite_) {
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
    // Without a window the container paints: both the old place and the new one.
    if (windowlessSite_) windowlessSite_->InvalidateRect(&position_, TRUE);
    position_ = *position;
    if (windowlessSite_) windowlessSite_->InvalidateRect(&position_, FALSE);
    return S_OK;
}

STDMETHODIMP OleControl::OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT *result) {
    if (!result) return E_POINTER;
    *result = 0;
    return S_FALSE;
}

STDMETHODIMP OleControl::GetDropTarget(IDropTarget **target) {
    if (!target) return E_POINTER;
    *target = nullptr;
    return E_NOTIMPL;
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

STDMETHODIMP OleControl::GetRect(DWORD aspect, LPRECTL rect) {
    if (!rect) return E_POINTER;
    const bool opaque = (identity_.viewStatus & VIEWSTATUS_OPAQUE) != 0;
    // The content, and for an opaque drawing its opaque and its painted parts, are the
    // whole extent.
    if (aspect != DVASPECT_CONTENT && !(opaque && (aspect == DVASPECT_OPAQUE || aspect == DVASPECT_TRANSPARENT)))
        return DV_E_DVASPECT;
    *rect = {0, 0, extent_.cx, extent_.cy};
    return S_OK;
}

STDMETHODIMP OleControl::GetViewStatus(DWORD *status) {
    if (!status) return E_POINTER;
    *status = identity_.viewStatus;
    return S_OK;
}

STDMETHODIMP OleControl::QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD *hit) {
    if (!bounds || !hit) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    *hit = PtInRect(bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP OleControl::QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD *hit) {
    if (!bounds || !location || !hit) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return E_FAIL;
    RECT common;
    *hit = IntersectRect(&common, bounds, location) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

// The drawing scales to whatever size the container gives it: there is no natural extent
// to snap to, and a proposed one is taken as it is.
STDMETHODIMP OleControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE *, HDC, DVEXTENTINFO *, LPSIZEL) {
    return E_FAIL;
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

STDMETHODIMP OleControl::InitNew(IStorage *storage) {
    if (!storage) return E_POINTER;
    return InitNew();
}

STDMETHODIMP OleControl::Load(IStorage *storage) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> contents;
    const HRESULT hr =
        storage->OpenStream(kContentsStream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.receive());
    if (FAILED(hr)) return hr;
    return Load(contents.get());
}

STDMETHODIMP OleControl::Save(IStorage *storage, BOOL) {
    if (!storage) return E_POINTER;
    ComPtr<IStream> contents;
    const HRESULT hr = storage->CreateStream(kContentsStream, STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                             contents.receive());
    if (FAILED(hr)) return hr;
    return Save(contents.get(), TRUE);
}

// --- Data object ---

HRESULT OleControl::CheckPictureFormat(const FORMATETC *format) const {
    if (!format) return E_POINTER;
    if (format->cfFormat != kPictureFormat.cfFormat) return DV_E_FORMATETC;
    if (format->dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format->lindex != -1) return DV_E_LINDEX;
    if (!(format->tymed & TYMED_MFPICT)) return DV_E_TYMED;
    return S_OK;
}

STDMETHODIMP OleControl::GetData(FORMATETC *format, STGMEDIUM *medium) {
    if (!medium) return E_POINTER;
    if (const HRESULT hr = CheckPictureFormat(format); FAILED(hr)) return hr;
    // The content drawn at its extent in HIMETRIC units, as a metafile picture wants it.
    HDC dc = CreateMetaFileW(nullptr);
    if (!dc) return E_OUTOFMEMORY;
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, extent_.cx, extent_.cy, nullptr);
    DrawContent(dc, RECT{0, 0, extent_.cx, extent_.cy});
    HMETAFILE metafile = CloseMetaFile(dc);
    if (!metafile) return E_OUTOFMEMORY;
    HGLOBAL global = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(METAFILEPICT));
    auto *picture = global ? static_cast<METAFILEPICT *>(GlobalLock(global)) : nullptr;
    if (!picture) {
        if (global) GlobalFree(global);
        DeleteMetaFile(metafile);
        return E_OUTOFMEMORY;
    }
    picture->mm = MM_ANISOTROPIC;
    picture->xExt = extent_.cx;
    picture->yExt = extent_.cy;
    picture->hMF = metafile;
    GlobalUnlock(global);
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = global;
    medium->pUnkForRelease = nullptr;
    return S_OK;
}

// A metafile picture cannot be drawn into a medium the caller made.
STDMETHODIMP OleControl::GetDataHere(FORMATETC *format, STGMEDIUM *medium) {
    if (!medium) return E_POINTER;
    const HRESULT hr = CheckPictureFormat(format);
    return FAILED(hr) ? hr : DV_E_TYMED;
}

STDMETHODIMP OleControl::QueryGetData(FORMATETC *format) {
    return CheckPictureFormat(format);
}

STDMETHODIMP OleControl::GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) {
    if (!in || !out) return E_POINTER;
    *out = *in;
    out->ptd = nullptr;
    return DATA_S_SAMEFORMATETC;
}

STDMETHODIMP OleControl::EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) {
    if (!formats) return E_POINTER;
    *formats = nullptr;
    if (direction != DATADIR_GET) return E_NOTIMPL;  // nothing can be set
    return SHCreateStdEnumFmtEtc(1, &kPictureFormat, formats);
}

STDMETHODIMP OleControl::DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) {
    if (!format || !sink || !connection) return E_POINTER;
    *connection = 0;
    if (const HRESULT hr = CheckPictureFormat(format); FAILED(hr)) return hr;
    if (!dataAdviseHolder_) {
        const HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.receive());
        if (FAILED(hr)) return hr;
    }
    return dataAdviseHolder_->Advise(this, format, flags, sink, connection);
}

STDMETHODIMP OleControl::DUnadvise(DWORD connection) {
    return dataAdviseHolder_ ? dataAdviseHolder_->Unadvise(connection) : OLE_E_NOCONNECTION;
}

STDMETHODIMP OleControl::EnumDAdvise(IEnumSTATDATA **advise) {
    if (!advise) return E_POINTER;
    *advise = nullptr;
    if (!dataAdviseHolder_) {
        const HRESULT hr = CreateDataAdviseHolder(dataAdviseHolder_.receive());
        if (FAILED(hr)) return hr;
    }
    return dataAdviseHolder_->EnumAdvise(advise);
}

// --- Quick activation ---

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
