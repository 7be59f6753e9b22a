// OleControl's persistence of its version: IPersistStreamInit, IPersistPropertyBag and
// IPersistStorage.
#include "olekit/ole_control.h"

namespace olekit {
namespace {

constexpr wchar_t kContentsStream[] = L"Contents";

}  // namespace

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

}  // namespace olekit
