#include "olekit/property_page.h"

#include <new>
#include <string>

#include "olekit/class_factory.h"
#include "olekit/module.h"

namespace olekit {
namespace {

INT_PTR CALLBACK PageProc(HWND, UINT message, WPARAM, LPARAM) {
    return message == WM_INITDIALOG;
}

// The dialog template's size in dialog units (either template form).
bool TemplateSize(int dialogId, SIZE *size) {
    HRSRC found = FindResourceW(ModuleInstance(), MAKEINTRESOURCEW(dialogId), reinterpret_cast<LPCWSTR>(RT_DIALOG));
    if (!found) return false;
    const auto *bytes = static_cast<const BYTE *>(LockResource(LoadResource(ModuleInstance(), found)));
    if (!bytes) return false;
    const auto *words = reinterpret_cast<const WORD *>(bytes);
    const bool extended = words[0] == 1 && words[1] == 0xFFFF;
    // DLGTEMPLATEEX: version, signature, help id, extended style, style, item count, x, y, cx, cy.
    // DLGTEMPLATE: style, extended style, item count, x, y, cx, cy.
    const auto *cx = reinterpret_cast<const short *>(bytes + (extended ? 22 : 14));
    size->cx = cx[0];
    size->cy = cx[1];
    return true;
}

}  // namespace

PropertyPage::~PropertyPage() {
    if (dialog_) DestroyWindow(dialog_);
}

STDMETHODIMP PropertyPage::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (Offer<IUnknown>(iid, IID_IUnknown, this, out) || Offer<IPropertyPage>(iid, IID_IPropertyPage, this, out))
        return S_OK;
    return E_NOINTERFACE;
}

STDMETHODIMP PropertyPage::SetPageSite(IPropertyPageSite *site) {
    site_ = ComPtr<IPropertyPageSite>::Share(site);
    return S_OK;
}

STDMETHODIMP PropertyPage::Activate(HWND parent, LPCRECT rect, BOOL) {
    if (dialog_) return E_UNEXPECTED;
    if (!rect) return E_POINTER;
    dialog_ = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(identity_.dialogId), parent, PageProc, 0);
    if (!dialog_) return HRESULT_FROM_WIN32(GetLastError());
    MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

STDMETHODIMP PropertyPage::Deactivate() {
    if (!dialog_) return E_UNEXPECTED;
    DestroyWindow(dialog_);
    dialog_ = nullptr;
    return S_OK;
}

STDMETHODIMP PropertyPage::GetPageInfo(PROPPAGEINFO *info) {
    if (!info) return E_POINTER;
    if (info->cb != sizeof(PROPPAGEINFO)) return E_INVALIDARG;
    SIZE units{};
    if (!TemplateSize(identity_.dialogId, &units)) return E_FAIL;
    wchar_t title[128] = L"";
    LoadStringW(ModuleInstance(), identity_.titleStringId, title, 128);
    const size_t bytes = (wcslen(title) + 1) * sizeof(wchar_t);
    auto *copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (!copy) return E_OUTOFMEMORY;
    memcpy(copy, title, bytes);
    const LONG base = GetDialogBaseUnits();
    info->pszTitle = copy;
    info->size.cx = MulDiv(units.cx, LOWORD(base), 4);
    info->size.cy = MulDiv(units.cy, HIWORD(base), 8);
    info->pszDocString = nullptr;
    info->pszHelpFile = nullptr;
    info->dwHelpContext = 0;
    return S_OK;
}

// The page shows nothing of the objects it is given.
STDMETHODIMP PropertyPage::SetObjects(ULONG count, IUnknown **objects) {
    return count && !objects ? E_POINTER : S_OK;
}

STDMETHODIMP PropertyPage::Show(UINT command) {
    if (!dialog_) return E_UNEXPECTED;
    ShowWindow(dialog_, command);
    return S_OK;
}

STDMETHODIMP PropertyPage::Move(LPCRECT rect) {
    if (!dialog_) return E_UNEXPECTED;
    if (!rect) return E_POINTER;
    MoveWindow(dialog_, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
    return S_OK;
}

HRESULT HandOutPropertyPage(const PropertyPageIdentity &identity, REFIID iid, void **out) {
    return HandOut(new (std::nothrow) PropertyPage(identity), iid, out);
}

}  // namespace olekit
