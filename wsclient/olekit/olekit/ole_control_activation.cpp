// OleControl's in-place activation, in a child window of its own or windowless: IOleWindow,
// IOleInPlaceObject(Windowless), IOleInPlaceActiveObject and the control's window.
#include "olekit/ole_control.h"

#include "olekit/module.h"

namespace olekit {
namespace {

constexpr wchar_t kWindowClass[] = L"OleKitControlWindow";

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

}  // namespace olekit
