// A host program of Tamsel.dll for the end-to-end tests. A thread of its own holds a
// stand-in of the agent's window (class and title "Pelorin") that prints each message it
// receives: "msg N W L", "copydata KIND LEN HEX", "destroy". The commands, run in order:
//   create                  CoCreateInstance of the registered control
//   site URL                a client site whose page is URL, and safe scripting asked for
//   bag NAME=VALUE...       IPersistPropertyBag::Load from those values
//   save                    IPersistPropertyBag::Save, printed as "saved NAME=VALUE"
//   call NAME ARG...        IDispatch by name (a method, or "put NAME VALUE"), prints "hr X"
//   get NAME                IPelorin's getter of usekeepalive or ProxyCompulsionDestroy, its
//                           out value preset to 23130: prints "got NAME VALUE"
//   interfaces              prints "answers NAME" for each interface the control answers
//   release                 drops the control
//   free                    CoFreeUnusedLibrariesEx, prints "loaded 0|1"
// Options before the commands: --no-agent (no stand-in window). Prints "host PID TID" first.
#include <windows.h>
#include <ocidl.h>
#include <objsafe.h>
#include <urlmon.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "Tamsel.h"
#include "olekit/com_ptr.h"

using olekit::ComPtr;

namespace {

const CLSID kPelorinClass = {0x2758E951, 0x2326, 0x11D5, {0x90, 0x26, 0x00, 0xC0, 0x4F, 0x7A, 0x67, 0x48}};

LRESULT CALLBACK AgentProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_COPYDATA) {
        const auto *block = reinterpret_cast<const COPYDATASTRUCT *>(l);
        std::printf("copydata %lu %lu ", static_cast<unsigned long>(block->dwData),
                    static_cast<unsigned long>(block->cbData));
        for (DWORD i = 0; i < block->cbData; ++i)
            std::printf("%02x", static_cast<const unsigned char *>(block->lpData)[i]);
        std::printf("\n");
        std::fflush(stdout);
        return 0;
    }
    if (message == WM_DESTROY) {
        std::printf("destroy\n");
        std::fflush(stdout);
        return 0;
    }
    if (message >= WM_USER) {
        std::printf("msg %u %llu %llu\n", message, static_cast<unsigned long long>(w),
                    static_cast<unsigned long long>(l));
        std::fflush(stdout);
        return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

DWORD WINAPI AgentThread(void *ready) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = AgentProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Pelorin";
    RegisterClassA(&windowClass);
    CreateWindowA("Pelorin", "Pelorin", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}

// A client site that names its page by a URL moniker.
class PageSite final : public IOleClientSite {
public:
    explicit PageSite(const std::wstring &url) : url_(url) {}
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references_; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --references_;
        if (!left) delete this;
        return left;
    }
    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD which, IMoniker **moniker) override {
        if (which != OLEWHICHMK_CONTAINER) return E_FAIL;
        return CreateURLMonikerEx(nullptr, url_.c_str(), moniker, URL_MK_UNIFORM);
    }
    STDMETHODIMP GetContainer(IOleContainer **) override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

private:
    std::wstring url_;
    ULONG references_ = 1;
};

// A property bag of texts; Write prints what the control saves.
class TextBag final : public IPropertyBag {
public:
    std::map<std::wstring, std::wstring> values;
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IPropertyBag)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(LPCOLESTR name, VARIANT *value, IErrorLog *) override {
        const auto found = values.find(name);
        if (found == values.end()) return E_INVALIDARG;
        const VARTYPE wanted = V_VT(value);
        V_VT(value) = VT_BSTR;
        V_BSTR(value) = SysAllocString(found->second.c_str());
        if (wanted != VT_EMPTY && wanted != VT_BSTR) return VariantChangeType(value, value, 0, wanted);
        return S_OK;
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT *value) override {
        VARIANT text;
        VariantInit(&text);
        if (SUCCEEDED(VariantChangeType(&text, value, 0, VT_BSTR))) {
            std::printf("saved %ls=%ls\n", name, V_BSTR(&text));
            VariantClear(&text);
        }
        return S_OK;
    }
};

constexpr LONG kUnwritten = 0x5A5A;

HRESULT GetProperty(IDispatch *control, const std::wstring &name) {
    auto pelorin = ComPtr<IDispatch>::Share(control).As<IPelorin>(IID_IPelorin);
    if (!pelorin) return E_NOINTERFACE;
    LONG value = kUnwritten;
    const HRESULT hr =
        name == L"usekeepalive" ? pelorin->get_usekeepalive(&value) : pelorin->get_ProxyCompulsionDestroy(&value);
    std::printf("got %ls %ld\n", name.c_str(), static_cast<long>(value));
    return hr;
}

struct NamedInterface {
    const char *name;
    const IID *iid;
};
const NamedInterface kInterfaces[] = {
    {"IPelorin", &IID_IPelorin},
    {"IDispatch", &IID_IDispatch},
    {"IViewObjectEx", &IID_IViewObjectEx},
    {"IViewObject2", &IID_IViewObject2},
    {"IViewObject", &IID_IViewObject},
    {"IOleInPlaceObjectWindowless", &IID_IOleInPlaceObjectWindowless},
    {"IOleInPlaceObject", &IID_IOleInPlaceObject},
    {"IOleWindow", &IID_IOleWindow},
    {"IOleInPlaceActiveObject", &IID_IOleInPlaceActiveObject},
    {"IOleControl", &IID_IOleControl},
    {"IOleObject", &IID_IOleObject},
    {"IPersistStreamInit", &IID_IPersistStreamInit},
    {"IPersist", &IID_IPersist},
    {"ISupportErrorInfo", &IID_ISupportErrorInfo},
    {"IConnectionPointContainer", &IID_IConnectionPointContainer},
    {"ISpecifyPropertyPages", &IID_ISpecifyPropertyPages},
    {"IQuickActivate", &IID_IQuickActivate},
    {"IPersistStorage", &IID_IPersistStorage},
    {"IDataObject", &IID_IDataObject},
    {"IProvideClassInfo", &IID_IProvideClassInfo},
    {"IProvideClassInfo2", &IID_IProvideClassInfo2},
    {"IObjectSafety", &IID_IObjectSafety},
    {"IPersistPropertyBag", &IID_IPersistPropertyBag},
    {"IPersistFile", &IID_IPersistFile},
};

// Each interface answered, and whether the control offers safe scripting on it.
void PrintInterfaces(IDispatch *control) {
    auto safety = ComPtr<IDispatch>::Share(control).As<IObjectSafety>(IID_IObjectSafety);
    for (const NamedInterface &entry : kInterfaces) {
        ComPtr<IUnknown> answered;
        if (FAILED(control->QueryInterface(*entry.iid, answered.receive_void()))) continue;
        DWORD supported = 0, enabled = 0;
        const bool safe = safety && SUCCEEDED(safety->GetInterfaceSafetyOptions(*entry.iid, &supported, &enabled));
        std::printf("answers %s safety %lu\n", entry.name, safe ? static_cast<unsigned long>(supported) : 0ul);
    }
}

HRESULT CallByName(IDispatch *control, const std::vector<std::wstring> &words) {
    const bool put = words[0] == L"put";
    std::wstring name = words[put ? 1 : 0];
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    HRESULT hr = control->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    std::vector<VARIANT> arguments;
    for (std::size_t i = words.size(); i-- > (put ? 2u : 1u);) {
        VARIANT v;
        VariantInit(&v);
        V_VT(&v) = VT_BSTR;
        V_BSTR(&v) = SysAllocString(words[i].c_str());
        arguments.push_back(v);
    }
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{arguments.data(), put ? &putId : nullptr, static_cast<UINT>(arguments.size()), put ? 1u : 0u};
    VARIANT result;
    VariantInit(&result);
    hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD, &params,
                         &result, nullptr, nullptr);
    for (auto &v : arguments) VariantClear(&v);
    VariantClear(&result);
    return hr;
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
    int next = 1;
    bool agent = true;
    if (next < argc && std::wstring(argv[next]) == L"--no-agent") {
        agent = false;
        ++next;
    }
    std::printf("host %lu %lu\n", GetCurrentProcessId(), GetCurrentThreadId());
    std::fflush(stdout);
    if (agent) {
        HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        CreateThread(nullptr, 0, AgentThread, ready, 0, nullptr);
        WaitForSingleObject(ready, INFINITE);
    }
    CoInitialize(nullptr);
    {
        ComPtr<IDispatch> control;
        for (int i = next; i < argc;) {
            const std::wstring command = argv[i++];
            std::vector<std::wstring> words;
            while (i < argc && std::wstring(argv[i]) != L";") words.push_back(argv[i++]);
            ++i;  // the ";"
            HRESULT hr = S_OK;
            if (command == L"create") {
                hr = CoCreateInstance(kPelorinClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                      control.receive_void());
            } else if (command == L"site") {
                auto safety = control.As<IObjectSafety>(IID_IObjectSafety);
                auto object = control.As<IOleObject>(IID_IOleObject);
                constexpr DWORD both = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
                hr = safety->SetInterfaceSafetyOptions(IID_IDispatch, both, both);
                if (SUCCEEDED(hr)) {
                    auto *site = new PageSite(words.at(0));
                    hr = object->SetClientSite(site);
                    site->Release();
                }
            } else if (command == L"bag" || command == L"save") {
                TextBag bag;
                for (const auto &word : words) {
                    const auto equals = word.find(L'=');
                    bag.values[word.substr(0, equals)] = word.substr(equals + 1);
                }
                auto persist = control.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
                hr = command == L"bag" ? persist->Load(&bag, nullptr) : persist->Save(&bag, TRUE, TRUE);
            } else if (command == L"call") {
                hr = CallByName(control.get(), words);
            } else if (command == L"get") {
                hr = GetProperty(control.get(), words.at(0));
            } else if (command == L"interfaces") {
                PrintInterfaces(control.get());
            } else if (command == L"release") {
                control.reset();
            } else if (command == L"free") {
                CoFreeUnusedLibrariesEx(0, 0);
                std::printf("loaded %d\n", GetModuleHandleA("Tamsel.dll") ? 1 : 0);
            }
            std::printf("%ls hr %08lx\n", command.c_str(), static_cast<unsigned long>(hr));
            std::fflush(stdout);
        }
    }
    CoUninitialize();
    return 0;
}
