// A property page made of one dialog resource of the module, titled by one string
// resource. The page holds no properties of its own: nothing is ever dirty or applied.
#pragma once

#include <windows.h>
#include <ocidl.h>

#include "olekit/com_object.h"
#include "olekit/com_ptr.h"

namespace olekit {

struct PropertyPageIdentity {
    const CLSID *clsid;
    int dialogId;
    int titleStringId;
};

class PropertyPage final : public IPropertyPage, public ComObject<PropertyPage> {
public:
    explicit PropertyPage(const PropertyPageIdentity &identity) : identity_(identity) {}
    ~PropertyPage() override;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    STDMETHODIMP_(ULONG) AddRef() override { return AddReference(); }
    STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(); }

    STDMETHODIMP SetPageSite(IPropertyPageSite *site) override;
    STDMETHODIMP Activate(HWND parent, LPCRECT rect, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO *info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown **objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(LPCRECT rect) override;
    STDMETHODIMP IsPageDirty() override { return S_FALSE; }
    STDMETHODIMP Apply() override { return S_OK; }
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG *) override { return S_FALSE; }

    HWND PageWindow() const { return dialog_; }

private:
    const PropertyPageIdentity identity_;
    ComPtr<IPropertyPageSite> site_;
    HWND dialog_ = nullptr;
};

// The body of a page class's CreateObject: a new page asked for iid.
HRESULT HandOutPropertyPage(const PropertyPageIdentity &identity, REFIID iid, void **out);

}  // namespace olekit
