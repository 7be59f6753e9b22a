// The machinery of an in-process ActiveX control: embedding (IOleObject with in-place
// activation in a child window of the container, or windowless where the container offers
// it; quick activation), drawing (IViewObjectEx, and a metafile picture through
// IDataObject), persistence of the control's version (stream, storage and property bag),
// type information, the connection point of its event interface and its property pages. A control derives from
// OleControl and supplies its identity, its dispatch members and its drawing. Each group of
// interfaces has a file of its own, named beside its declarations below.
#pragma once

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <utility>
#include <vector>

#include "olekit/com_object.h"
#include "olekit/com_ptr.h"

namespace olekit {

struct ControlIdentity {
    const CLSID *clsid;
    const IID *dispatchIid;     // the default (dispatch) interface
    const IID *eventsIid;       // the default source interface
    const CLSID *propertyPage;  // nullptr: none
    DWORD miscStatus;
    DWORD persistedVersion;  // what the persistence interfaces store, such as 0x00010000 for 1.0
    DWORD viewStatus = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;  // the drawing covers its bounds
};

class OleControl : public IDispatch,
                   public IOleObject,
                   public IOleControl,
                   public IOleInPlaceObjectWindowless,
                   public IOleInPlaceActiveObject,
                   public IViewObjectEx,
                   public IPersistStreamInit,
                   public IPersistPropertyBag,
                   public IPersistStorage,
                   public IQuickActivate,
                   public IDataObject,
                   public IProvideClassInfo2,
                   public IConnectionPointContainer,
                   public ISpecifyPropertyPages,
                   public ComObject<OleControl> {
public:
    explicit OleControl(const ControlIdentity &identity);
    ~OleControl() override;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

    // IDispatch (ole_control_dispatch.cpp): type information from the module's type library, members from the control.
    STDMETHODIMP GetTypeInfoCount(UINT *count) override;
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo **info) override;
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *exception, UINT *argumentError) override;

    // IOleObject (ole_control_object.cpp)
    STDMETHODIMP SetClientSite(IOleClientSite *site) override;
    STDMETHODIMP GetClientSite(IOleClientSite **site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
    STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite *activeSite, LONG, HWND parent, LPCRECT position) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB **verbs) override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID *clsid) override;
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR *name) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL *size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL *size) override;
    STDMETHODIMP Advise(IAdviseSink *sink, DWORD *cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA **advise) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD *status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

    // IOleControl (ole_control_object.cpp): no mnemonics, nothing that depends on ambient properties.
    STDMETHODIMP GetControlInfo(CONTROLINFO *info) override;
    STDMETHODIMP OnMnemonic(MSG *) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

    // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject (ole_control_activation.cpp)
    STDMETHODIMP GetWindow(HWND *window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(LPMSG) override { return S_FALSE; }
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow *, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IOleInPlaceObjectWindowless: the control takes no input and accepts no drops, so every
    // message is left to the container.
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT *result) override;
    STDMETHODIMP GetDropTarget(IDropTarget **target) override;

    // IViewObject2 (ole_control_view.cpp)
    STDMETHODIMP Draw(DWORD aspect, LONG, void *, DVTARGETDEVICE *, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                      BOOL(STDMETHODCALLTYPE *)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void *, DVTARGETDEVICE *, HDC, LOGPALETTE **) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD, LONG, void *, DWORD *) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink *sink) override;
    STDMETHODIMP GetAdvise(DWORD *aspects, DWORD *flags, IAdviseSink **sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE *, LPSIZEL size) override;

    // IViewObjectEx: the drawing fills the control's bounds, so the whole of them is hit.
    STDMETHODIMP GetRect(DWORD aspect, LPRECTL rect) override;
    STDMETHODIMP GetViewStatus(DWORD *status) override;
    STDMETHODIMP QueryHitPoint(DWORD aspect, LPCRECT bounds, POINT location, LONG, DWORD *hit) override;
    STDMETHODIMP QueryHitRect(DWORD aspect, LPCRECT bounds, LPCRECT location, LONG, DWORD *hit) override;
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE *, HDC, DVEXTENTINFO *, LPSIZEL) override;

    // IPersist, IPersistStreamInit, IPersistPropertyBag (ole_control_persist.cpp): the control's version alone.
    STDMETHODIMP GetClassID(CLSID *clsid) override;
    STDMETHODIMP IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    STDMETHODIMP Load(LPSTREAM stream) override;
    STDMETHODIMP Save(LPSTREAM stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER *size) override;
    STDMETHODIMP InitNew() override;
    STDMETHODIMP Load(IPropertyBag *bag, IErrorLog *log) override;
    STDMETHODIMP Save(IPropertyBag *bag, BOOL clearDirty, BOOL saveAll) override;
    // IPersistStorage: the stream form in the storage's "Contents" stream; nothing of the
    // storage is kept between calls.
    STDMETHODIMP InitNew(IStorage *storage) override;
    STDMETHODIMP Load(IStorage *storage) override;
    STDMETHODIMP Save(IStorage *storage, BOOL sameAsLoad) override;
    STDMETHODIMP SaveCompleted(IStorage *) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    // IQuickActivate (ole_control_quick_activate.cpp)
    STDMETHODIMP QuickActivate(QACONTAINER *container, QACONTROL *control) override;
    STDMETHODIMP SetContentExtent(LPSIZEL size) override { return SetExtent(DVASPECT_CONTENT, size); }
    STDMETHODIMP GetContentExtent(LPSIZEL size) override { return GetExtent(DVASPECT_CONTENT, size); }

    // IDataObject (ole_control_data.cpp): the content drawn as a metafile picture, read only.
    STDMETHODIMP GetData(FORMATETC *format, STGMEDIUM *medium) override;
    STDMETHODIMP GetDataHere(FORMATETC *format, STGMEDIUM *medium) override;
    STDMETHODIMP QueryGetData(FORMATETC *format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) override;
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) override;
    STDMETHODIMP DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) override;
    STDMETHODIMP DUnadvise(DWORD connection) override;
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **advise) override;

    // IProvideClassInfo2 (ole_control_class_info.cpp)
    STDMETHODIMP GetClassInfo(ITypeInfo **info) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID *guid) override;

    // IConnectionPointContainer (ole_control_events.cpp): the one point of the event interface.
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints **) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // ISpecifyPropertyPages (ole_control_pages.cpp)
    STDMETHODIMP GetPages(CAUUID *pages) override;

    // The version the persistence interfaces last read or wrote.
    DWORD PersistedVersion() const { return version_; }
    // The window of an in-place active control, else nullptr (also when it is windowless).
    HWND ControlWindow() const { return window_; }
    bool Windowless() const { return static_cast<bool>(windowlessSite_); }

protected:
    virtual void DrawContent(HDC dc, const RECT &bounds) = 0;
    virtual HRESULT DispatchIds(LPOLESTR *names, UINT count, DISPID *ids) = 0;
    virtual HRESULT DispatchInvoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                                   UINT *argumentError) = 0;

private:
    // 100 by 50 pixels at 96 dots per inch, in HIMETRIC units.
    static constexpr SIZEL kDefaultExtent{2646, 1323};

    class EventPoint : public IConnectionPoint {
    public:
        explicit EventPoint(OleControl &owner) : owner_(owner) {}
        STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
        STDMETHODIMP_(ULONG) AddRef() override { return owner_.AddRef(); }
        STDMETHODIMP_(ULONG) Release() override { return owner_.Release(); }
        STDMETHODIMP GetConnectionInterface(IID *iid) override;
        STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer **container) override;
        STDMETHODIMP Advise(IUnknown *sink, DWORD *cookie) override;
        STDMETHODIMP Unadvise(DWORD cookie) override;
        STDMETHODIMP EnumConnections(IEnumConnections **) override { return E_NOTIMPL; }

    private:
        OleControl &owner_;
        std::vector<std::pair<DWORD, ComPtr<IUnknown>>> sinks_;
        DWORD nextCookie_ = 1;
    };

    HRESULT ActivateInPlace(IOleClientSite *activeSite, HWND parent, LPCRECT position);
    HRESULT ActivateWindowless(const ComPtr<IOleInPlaceSiteWindowless> &site, LPCRECT position);
    HRESULT CheckPictureFormat(const FORMATETC *format) const;
    // Tells whoever watches the drawing and the data that the content changed.
    void ContentChanged();
    HRESULT LoadTypeInfo(REFGUID guid, ITypeInfo **info);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const ControlIdentity identity_;
    EventPoint events_;
    ComPtr<IOleClientSite> clientSite_;
    ComPtr<IOleInPlaceSite> inPlaceSite_;               // set while in-place active
    ComPtr<IOleInPlaceSiteWindowless> windowlessSite_;  // set while active without a window
    RECT position_{};
    ComPtr<IOleAdviseHolder> adviseHolder_;
    ComPtr<IDataAdviseHolder> dataAdviseHolder_;
    ComPtr<IAdviseSink> viewSink_;
    DWORD viewAspects_ = 0, viewFlags_ = 0;
    ComPtr<ITypeLib> typeLib_;
    HWND window_ = nullptr;
    SIZEL extent_;
    DWORD version_;
    bool dirty_ = false;
};

}  // namespace olekit
