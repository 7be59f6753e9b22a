#include "elevation_class.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>

#include "call_script.h"
#include "com_unknown.h"

namespace hexmire::stand_in {
namespace {

// {6F1D2C3B-8A4E-4F5D-9B7C-1E2D3F4A5B6C}: this test's own class behind the "Elevation" ProgID.
constexpr CLSID kElevationClassId = {0x6f1d2c3b, 0x8a4e, 0x4f5d, {0x9b, 0x7c, 0x1e, 0x2d, 0x3f, 0x4a, 0x5b, 0x6c}};
constexpr wchar_t kPrefix[] = L"Elevation:Administrator!new:";

struct Shared {
    std::string folder;
    int binds = 0;
};

std::string narrow(const std::wstring &text) {
    std::string out;
    for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class ElevationMoniker : public RefCounted<IMoniker> {
public:
    ElevationMoniker(std::shared_ptr<Shared> shared, const CLSID &clsid, std::wstring display)
        : shared_(std::move(shared)), clsid_(clsid), display_(std::move(display)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        return answer_query(id, object, {&IID_IPersist, &IID_IPersistStream, &IID_IMoniker});
    }
    HRESULT STDMETHODCALLTYPE BindToObject(IBindCtx *context, IMoniker *, REFIID id, void **object) override {
        BIND_OPTS3 options{};
        options.cbStruct = sizeof options;
        if (!context || FAILED(context->GetBindOptions(&options))) return E_INVALIDARG;
        char details[96];
        std::snprintf(details, sizeof details, " ctx=%lu hwnd=%llx cb=%lu", options.dwClassContext,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(options.hwnd)), options.cbStruct);
        append_log(shared_->folder, "ELEVATION 0 " + narrow(display_) + details);
        const Answer answer = find_answer(shared_->folder, "ELEVATION", 0, shared_->binds++);
        if (FAILED(answer.hr)) return answer.hr;
        return CoCreateInstance(clsid_, nullptr, options.dwClassContext, id, object);
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(IBindCtx *, IMoniker *, LPOLESTR *name) override {
        const std::size_t bytes = (display_.size() + 1) * sizeof(wchar_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (!*name) return E_OUTOFMEMORY;
        std::memcpy(*name, display_.c_str(), bytes);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsSystemMoniker(DWORD *kind) override {
        *kind = MKSYS_NONE;
        return S_FALSE;
    }
    // Nothing else of a moniker is asked of this one.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(IStream *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(IStream *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToStorage(IBindCtx *, IMoniker *, REFIID, void **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reduce(IBindCtx *, DWORD, IMoniker **, IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ComposeWith(IMoniker *, BOOL, IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Enum(BOOL, IEnumMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsEqual(IMoniker *) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Hash(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRunning(IBindCtx *, IMoniker *, IMoniker *) override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE GetTimeOfLastChange(IBindCtx *, IMoniker *, FILETIME *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Inverse(IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CommonPrefixWith(IMoniker *, IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RelativePathTo(IMoniker *, IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx *, IMoniker *, LPOLESTR, ULONG *, IMoniker **) override {
        return MK_E_SYNTAX;
    }

private:
    std::shared_ptr<Shared> shared_;
    CLSID clsid_;
    std::wstring display_;
};

class ElevationParser : public RefCounted<IParseDisplayName> {
public:
    explicit ElevationParser(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        return answer_query(id, object, {&IID_IParseDisplayName});
    }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(IBindCtx *, LPOLESTR name, ULONG *eaten, IMoniker **out) override {
        if (!name || !eaten || !out) return E_POINTER;
        *out = nullptr;
        const std::size_t prefix = std::wcslen(kPrefix);
        CLSID clsid;
        if (_wcsnicmp(name, kPrefix, prefix) != 0 || FAILED(CLSIDFromString(name + prefix, &clsid))) return MK_E_SYNTAX;
        *eaten = static_cast<ULONG>(std::wcslen(name));
        *out = new ElevationMoniker(shared_, clsid, name);
        return S_OK;
    }

private:
    std::shared_ptr<Shared> shared_;
};

bool register_prog_id() {
    wchar_t clsid[40];
    StringFromGUID2(kElevationClassId, clsid, 40);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Elevation\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr))
        return false;
    const LONG written = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(clsid),
                                        static_cast<DWORD>((std::wcslen(clsid) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return written == ERROR_SUCCESS;
}

}  // namespace

ElevationClass::ElevationClass(const std::string &folder) {
    if (!register_prog_id()) return;
    auto *parser = new ElevationParser(std::make_shared<Shared>(Shared{folder}));
    if (FAILED(CoRegisterClassObject(kElevationClassId, parser, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_)))
        cookie_ = 0;
    parser->Release();
}

ElevationClass::~ElevationClass() {
    if (cookie_) CoRevokeClassObject(cookie_);
}

}  // namespace hexmire::stand_in
