// The control kit's OleControl as containers use it: the interfaces it answers, quick
// activation, windowless and windowed in-place activation, hit testing and view status,
// persistence in a storage and the content as a metafile picture.
#include "olekit/ole_control.h"

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using olekit::ComPtr;

const CLSID kTestClass = {0x6F2C1D3E, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
const IID kTestDispatch = {0x6F2C1D3F, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
const IID kTestEvents = {0x6F2C1D40, 0x4A5B, 0x4C6D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
constexpr DWORD kMiscStatus = 0x20191;
const olekit::ControlIdentity kIdentity{&kTestClass, &kTestDispatch, &kTestEvents, nullptr, kMiscStatus, 0x00010000};

class TestControl final : public olekit::OleControl {
public:
    TestControl() : OleControl(kIdentity) {}
    int draws = 0;

protected:
    void DrawContent(HDC dc, const RECT &bounds) override {
        ++draws;
        FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
    HRESULT DispatchIds(LPOLESTR *, UINT, DISPID *) override { return DISP_E_UNKNOWNNAME; }
    HRESULT DispatchInvoke(DISPID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
        return DISP_E_MEMBERNOTFOUND;
    }
};

// A control held by its IUnknown; the object itself for what only the kit offers.
struct Made {
    TestControl *control = new TestControl();
    ComPtr<IUnknown> unknown = ComPtr<IUnknown>::Adopt(static_cast<IDispatch *>(control));
    template <class I>
    ComPtr<I> As(REFIID iid) const {
        return unknown.As<I>(iid);
    }
};

struct AnswerCase {
    const char *name;
    const IID *iid;
    bool answered;
};
const AnswerCase kAnswers[] = {
    {"IUnknown", &IID_IUnknown, true},
    {"IDispatch", &IID_IDispatch, true},
    {"the default interface", &kTestDispatch, true},
    {"IViewObjectEx", &IID_IViewObjectEx, true},
    {"IViewObject2", &IID_IViewObject2, true},
    {"IViewObject", &IID_IViewObject, true},
    {"IOleInPlaceObjectWindowless", &IID_IOleInPlaceObjectWindowless, true},
    {"IOleInPlaceObject", &IID_IOleInPlaceObject, true},
    {"IOleWindow", &IID_IOleWindow, true},
    {"IOleInPlaceActiveObject", &IID_IOleInPlaceActiveObject, true},
    {"IOleControl", &IID_IOleControl, true},
    {"IOleObject", &IID_IOleObject, true},
    {"IPersistStreamInit", &IID_IPersistStreamInit, true},
    {"IPersist", &IID_IPersist, true},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer, true},
    {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages, true},
    {"IQuickActivate", &IID_IQuickActivate, true},
    {"IPersistStorage", &IID_IPersistStorage, true},
    {"IDataObject", &IID_IDataObject, true},
    {"IProvideClassInfo", &IID_IProvideClassInfo, true},
    {"IProvideClassInfo2", &IID_IProvideClassInfo2, true},
    {"IPersistPropertyBag", &IID_IPersistPropertyBag, true},
    {"IPersistFile", &IID_IPersistFile, false},
    {"IOleCache", &IID_IOleCache, false},
    {"IRunnableObject", &IID_IRunnableObject, false},
};

TEST(OleControl, AnswersItsInterfacesWithOneIdentity) {
    Made made;
    for (const AnswerCase &c : kAnswers) {
        ComPtr<IUnknown> answer;
        const HRESULT hr = made.unknown->QueryInterface(*c.iid, answer.receive_void());
        EXPECT_EQ(hr, c.answered ? S_OK : E_NOINTERFACE) << c.name;
        if (!answer) continue;
        ComPtr<IUnknown> identity = answer.As<IUnknown>(IID_IUnknown);
        EXPECT_EQ(identity.get(), made.unknown.get()) << c.name;
    }
}

class Sinks final : public IAdviseSinkEx, public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IAdviseSink) || IsEqualIID(iid, IID_IAdviseSinkEx)) {
            *out = static_cast<IAdviseSinkEx *>(this);
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, kTestEvents)) {
            *out = static_cast<IDispatch *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IAdviseSinkEx
    STDMETHODIMP_(void) OnDataChange(FORMATETC *, STGMEDIUM *) override { ++dataChanges; }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { ++viewChanges; }
    STDMETHODIMP_(void) OnRename(IMoniker *) override {}
    STDMETHODIMP_(void) OnSave() override {}
    STDMETHODIMP_(void) OnClose() override {}
    STDMETHODIMP_(void) OnViewStatusChange(DWORD) override {}
    // IDispatch, as a script host's event sink
    STDMETHODIMP GetTypeInfoCount(UINT *count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return DISP_E_UNKNOWNNAME; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override {
        return S_OK;
    }

    int viewChanges = 0;
    int dataChanges = 0;
};

// A container's site; windowless activation only when asked for.
class Site final : public IOleClientSite, public IOleInPlaceSiteWindowless {
public:
    explicit Site(bool offerWindowless) : offerWindowless_(offerWindowless) {
        window =
            CreateWindowExW(0, L"STATIC", L"container", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
    }
    ~Site() { DestroyWindow(window); }

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = static_cast<IOleClientSite *>(this);
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite) ||
            IsEqualIID(iid, IID_IOleInPlaceSiteEx) || IsEqualIID(iid, IID_IOleInPlaceSiteWindowless)) {
            *out = static_cast<IOleInPlaceSiteWindowless *>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // IOleClientSite
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer **) override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }
    // IOleWindow
    STDMETHODIMP GetWindow(HWND *out) override {
        *out = window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override {
        events.push_back("activate");
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **document, LPRECT position,
                                  LPRECT clip, LPOLEINPLACEFRAMEINFO) override {
        *frame = nullptr;
        *document = nullptr;
        *position = {10, 20, 110, 70};
        *clip = *position;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override {
        events.push_back("deactivate");
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override { return S_OK; }
    STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
    STDMETHODIMP OnPosRectChange(LPCRECT) override { return S_OK; }
    // IOleInPlaceSiteEx
    STDMETHODIMP OnInPlaceActivateEx(BOOL *noRedraw, DWORD flags) override {
        events.push_back(flags & ACTIVATE_WINDOWLESS ? "activate windowless" : "activate ex");
        *noRedraw = FALSE;
        return S_OK;
    }
    STDMETHODIMP OnInPlaceDeactivateEx(BOOL) override {
        events.push_back("deactivate ex");
        return S_OK;
    }
    STDMETHODIMP RequestUIActivate() override { return S_OK; }
    // IOleInPlaceSiteWindowless
    STDMETHODIMP CanWindowlessActivate() override { return offerWindowless_ ? S_OK : S_FALSE; }
    STDMETHODIMP GetCapture() override { return S_FALSE; }
    STDMETHODIMP SetCapture(BOOL) override { return S_OK; }
    STDMETHODIMP GetFocus() override { return S_FALSE; }
    STDMETHODIMP SetFocus(BOOL) override { return S_OK; }
    STDMETHODIMP GetDC(LPCRECT, DWORD, HDC *) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
    STDMETHODIMP InvalidateRect(LPCRECT rect, BOOL) override {
        invalidated.push_back(rect ? *rect : RECT{-1, -1, -1, -1});
        return S_OK;
    }
    STDMETHODIMP InvalidateRgn(HRGN, BOOL) override { return S_OK; }
    STDMETHODIMP ScrollRect(INT, INT, LPCRECT, LPCRECT) override { return E_NOTIMPL; }
    STDMETHODIMP AdjustRect(LPRECT) override { return S_OK; }
    STDMETHODIMP OnDefWindowMessage(UINT, WPARAM, LPARAM, LRESULT *) override { return S_FALSE; }

    HWND window = nullptr;
    std::vector<std::string> events;
    std::vector<RECT> invalidated;

private:
    bool offerWindowless_;
};

bool SameRect(const RECT &a, const RECT &b) {
    return EqualRect(&a, &b) != FALSE;
}

TEST(OleControl, QuickActivationTakesTheSiteAndSinksAndAnswersTheControlsStatus) {
    Made made;
    Site site(false);
    Sinks sinks;
    QACONTAINER container{};
    container.cbSize = sizeof container;
    container.pClientSite = &site;
    container.pAdviseSink = &sinks;
    container.pUnkEventSink = static_cast<IDispatch *>(&sinks);
    QACONTROL answer{};
    answer.cbSize = sizeof answer;
    auto quick = made.As<IQuickActivate>(IID_IQuickActivate);
    ASSERT_EQ(quick->QuickActivate(&container, &answer), S_OK);
    EXPECT_EQ(answer.dwMiscStatus, kMiscStatus);
    EXPECT_EQ(answer.dwViewStatus, static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));
    EXPECT_NE(answer.dwEventCookie, 0u);

    ComPtr<IOleClientSite> taken;
    made.As<IOleObject>(IID_IOleObject)->GetClientSite(taken.receive());
    EXPECT_EQ(taken.get(), static_cast<IOleClientSite *>(&site));
    // The view sink hears of a new extent; the extent reads back.
    SIZEL size{5000, 2500};
    EXPECT_EQ(quick->SetContentExtent(&size), S_OK);
    EXPECT_EQ(sinks.viewChanges, 1);
    SIZEL read{};
    EXPECT_EQ(quick->GetContentExtent(&read), S_OK);
    EXPECT_EQ(read.cx, 5000);
    EXPECT_EQ(read.cy, 2500);
    // The event sink was connected: its cookie disconnects it once.
    ComPtr<IConnectionPoint> point;
    made.As<IConnectionPointContainer>(IID_IConnectionPointContainer)
        ->FindConnectionPoint(kTestEvents, point.receive());
    EXPECT_EQ(point->Unadvise(answer.dwEventCookie), S_OK);
    EXPECT_EQ(point->Unadvise(answer.dwEventCookie), CONNECT_E_NOCONNECTION);

    QACONTROL tooShort{};
    tooShort.cbSize = 4;
    EXPECT_EQ(quick->QuickActivate(&container, &tooShort), E_INVALIDARG);
    made.As<IOleObject>(IID_IOleObject)->SetClientSite(nullptr);
}

TEST(OleControl, AWindowlessContainerGetsAControlWithoutAWindow) {
    Made made;
    Site site(true);
    auto object = made.As<IOleObject>(IID_IOleObject);
    object->SetClientSite(&site);
    RECT position{10, 20, 110, 70};
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.window, &position), S_OK);
    EXPECT_EQ(site.events, std::vector<std::string>{"activate windowless"});
    EXPECT_TRUE(made.control->Windowless());
    HWND window = reinterpret_cast<HWND>(1);
    auto windowless = made.As<IOleInPlaceObjectWindowless>(IID_IOleInPlaceObjectWindowless);
    EXPECT_EQ(windowless->GetWindow(&window), E_FAIL);
    EXPECT_EQ(window, nullptr);
    ASSERT_FALSE(site.invalidated.empty());
    EXPECT_TRUE(SameRect(site.invalidated.back(), position));  // the container paints it

    // Moving it repaints where it was and where it is.
    site.invalidated.clear();
    RECT moved{30, 40, 130, 90};
    EXPECT_EQ(windowless->SetObjectRects(&moved, &moved), S_OK);
    ASSERT_EQ(site.invalidated.size(), 2u);
    EXPECT_TRUE(SameRect(site.invalidated[0], position));
    EXPECT_TRUE(SameRect(site.invalidated[1], moved));

    // No input of its own: every message goes back to the container.
    LRESULT result = 7;
    EXPECT_EQ(windowless->OnWindowMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(40, 50), &result), S_FALSE);
    EXPECT_EQ(result, 0);
    IDropTarget *target = reinterpret_cast<IDropTarget *>(1);
    EXPECT_EQ(windowless->GetDropTarget(&target), E_NOTIMPL);
    EXPECT_EQ(target, nullptr);

    EXPECT_EQ(windowless->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(site.events, (std::vector<std::string>{"activate windowless", "deactivate ex"}));
    EXPECT_FALSE(made.control->Windowless());
    object->SetClientSite(nullptr);
}

TEST(OleControl, AContainerWithoutWindowlessSupportGetsAChildWindow) {
    Made made;
    Site site(false);
    auto object = made.As<IOleObject>(IID_IOleObject);
    object->SetClientSite(&site);
    RECT position{10, 20, 110, 70};
    ASSERT_EQ(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, &site, 0, site.window, &position), S_OK);
    EXPECT_EQ(site.events, std::vector<std::string>{"activate"});
    HWND window = nullptr;
    EXPECT_EQ(made.As<IOleInPlaceObject>(IID_IOleInPlaceObject)->GetWindow(&window), S_OK);
    EXPECT_EQ(GetParent(window), site.window);
    EXPECT_EQ(made.As<IOleInPlaceObject>(IID_IOleInPlaceObject)->InPlaceDeactivate(), S_OK);
    EXPECT_EQ(site.events, (std::vector<std::string>{"activate", "deactivate"}));
    EXPECT_FALSE(IsWindow(window));
    object->SetClientSite(nullptr);
}

TEST(OleControl, TheViewIsOpaqueAndHitWhereverItIsDrawn) {
    Made made;
    auto view = made.As<IViewObjectEx>(IID_IViewObjectEx);
    DWORD status = 0;
    EXPECT_EQ(view->GetViewStatus(&status), S_OK);
    EXPECT_EQ(status, static_cast<DWORD>(VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND));

    const RECT bounds{10, 10, 110, 60};
    struct Point {
        POINT at;
        DWORD hit;
    };
    for (const Point &p : {Point{{10, 10}, HITRESULT_HIT}, Point{{109, 59}, HITRESULT_HIT},
                           Point{{110, 30}, HITRESULT_OUTSIDE}, Point{{5, 30}, HITRESULT_OUTSIDE}}) {
        DWORD hit = 99;
        EXPECT_EQ(view->QueryHitPoint(DVASPECT_CONTENT, &bounds, p.at, 0, &hit), S_OK);
        EXPECT_EQ(hit, p.hit) << p.at.x << "," << p.at.y;
    }
    DWORD hit = 99;
    const RECT overlapping{100, 50, 200, 100}, apart{200, 200, 300, 300};
    EXPECT_EQ(view->QueryHitRect(DVASPECT_CONTENT, &bounds, &overlapping, 0, &hit), S_OK);
    EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_HIT));
    EXPECT_EQ(view->QueryHitRect(DVASPECT_CONTENT, &bounds, &apart, 0, &hit), S_OK);
    EXPECT_EQ(hit, static_cast<DWORD>(HITRESULT_OUTSIDE));

    SIZEL size{4000, 1000};
    made.As<IOleObject>(IID_IOleObject)->SetExtent(DVASPECT_CONTENT, &size);
    for (DWORD aspect : {DWORD{DVASPECT_CONTENT}, DWORD{DVASPECT_OPAQUE}, DWORD{DVASPECT_TRANSPARENT}}) {
        RECTL rect{};
        EXPECT_EQ(view->GetRect(aspect, &rect), S_OK) << aspect;
        EXPECT_EQ(rect.right, 4000);
        EXPECT_EQ(rect.bottom, 1000);
    }
    RECTL rect{};
    EXPECT_EQ(view->GetRect(DVASPECT_ICON, &rect), DV_E_DVASPECT);
}

// A storage in memory.
ComPtr<IStorage> MemoryStorage() {
    ComPtr<ILockBytes> bytes;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.receive()), S_OK);
    ComPtr<IStorage> storage;
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                           storage.receive()),
              S_OK);
    return storage;
}

DWORD ContentsOf(IStorage *storage) {
    ComPtr<IStream> contents;
    EXPECT_EQ(storage->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, contents.receive()), S_OK);
    DWORD value = 0;
    ULONG read = 0;
    if (contents) contents->Read(&value, sizeof value, &read);
    EXPECT_EQ(read, sizeof value);
    return value;
}

TEST(OleControl, PersistsInAStorageAsInAStream) {
    ComPtr<IStorage> storage = MemoryStorage();
    Made saved;
    auto persist = saved.As<IPersistStorage>(IID_IPersistStorage);
    EXPECT_EQ(persist->InitNew(storage.get()), S_OK);
    EXPECT_EQ(persist->Save(storage.get(), TRUE), S_OK);
    EXPECT_EQ(persist->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(ContentsOf(storage.get()), 0x00010000u);

    // What a storage holds is what a loaded control takes.
    ComPtr<IStream> contents;
    ASSERT_EQ(
        storage->CreateStream(L"Contents", STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0, contents.receive()),
        S_OK);
    const DWORD other = 0x00020003;
    contents->Write(&other, sizeof other, nullptr);
    contents.reset();
    Made loaded;
    EXPECT_EQ(loaded.As<IPersistStorage>(IID_IPersistStorage)->Load(storage.get()), S_OK);
    EXPECT_EQ(loaded.control->PersistedVersion(), other);
    EXPECT_EQ(loaded.As<IPersistStorage>(IID_IPersistStorage)->HandsOffStorage(), S_OK);

    // A storage without the control's stream is refused.
    Made empty;
    EXPECT_TRUE(FAILED(empty.As<IPersistStorage>(IID_IPersistStorage)->Load(MemoryStorage().get())));
}

TEST(OleControl, GivesItsContentAsAMetafilePicture) {
    Made made;
    auto data = made.As<IDataObject>(IID_IDataObject);
    FORMATETC picture{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    FORMATETC text{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    FORMATETC icon{CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    EXPECT_EQ(data->QueryGetData(&picture), S_OK);
    EXPECT_EQ(data->QueryGetData(&text), DV_E_FORMATETC);
    EXPECT_EQ(data->QueryGetData(&icon), DV_E_DVASPECT);

    SIZEL size{3000, 1500};
    made.As<IOleObject>(IID_IOleObject)->SetExtent(DVASPECT_CONTENT, &size);
    STGMEDIUM medium{};
    ASSERT_EQ(data->GetData(&picture, &medium), S_OK);
    EXPECT_EQ(medium.tymed, static_cast<DWORD>(TYMED_MFPICT));
    const auto *metafile = static_cast<const METAFILEPICT *>(GlobalLock(medium.hMetaFilePict));
    ASSERT_NE(metafile, nullptr);
    EXPECT_EQ(metafile->mm, MM_ANISOTROPIC);
    EXPECT_EQ(metafile->xExt, 3000);
    EXPECT_EQ(metafile->yExt, 1500);
    // More than the header and the window set-up: the drawing is in it.
    EXPECT_GT(GetMetaFileBitsEx(metafile->hMF, 0, nullptr), 60u);
    GlobalUnlock(medium.hMetaFilePict);
    ReleaseStgMedium(&medium);
    EXPECT_EQ(made.control->draws, 1);
    EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);

    ComPtr<IEnumFORMATETC> formats;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, formats.receive()), S_OK);
    FORMATETC listed[2]{};
    ULONG count = 0;
    formats->Next(2, listed, &count);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(listed[0].cfFormat, CF_METAFILEPICT);
    EXPECT_EQ(listed[0].tymed, static_cast<DWORD>(TYMED_MFPICT));
    EXPECT_EQ(data->SetData(&picture, &medium, FALSE), E_NOTIMPL);

    // A data sink hears of a new extent.
    Sinks sinks;
    DWORD connection = 0;
    ASSERT_EQ(data->DAdvise(&picture, ADVF_NODATA, &sinks, &connection), S_OK);
    ComPtr<IEnumSTATDATA> connections;
    ASSERT_EQ(data->EnumDAdvise(connections.receive()), S_OK);
    STATDATA advised{};
    ULONG found = 0;
    connections->Next(1, &advised, &found);
    ASSERT_EQ(found, 1u);
    EXPECT_EQ(advised.dwConnection, connection);
    if (advised.pAdvSink) advised.pAdvSink->Release();
    SIZEL larger{6000, 1500};
    made.As<IOleObject>(IID_IOleObject)->SetExtent(DVASPECT_CONTENT, &larger);
    EXPECT_EQ(sinks.dataChanges, 1);
    EXPECT_EQ(data->DUnadvise(connection), S_OK);
    made.As<IOleObject>(IID_IOleObject)->SetExtent(DVASPECT_CONTENT, &size);
    EXPECT_EQ(sinks.dataChanges, 1);
}

}  // namespace
