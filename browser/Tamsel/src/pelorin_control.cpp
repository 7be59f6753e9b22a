#include "pelorin_control.h"

#include <objsafe.h>

#include <new>
#include <string>

#include "Tamsel.h"
#include "agent_blocks.h"
#include "agent_launch.h"
#include "agent_text.h"
#include "enc_deny_file.h"
#include "olekit/class_factory.h"
#include "olekit/dispatch.h"
#include "olekit/ole_control.h"
#include "olekit/text.h"
#include "script_site_gate.h"

namespace tamsel {
namespace {

using olekit::DispatchCall;

// Activate when visible, set client site first, inside-out, cannot link inside, recompose
// on resize (132497).
constexpr DWORD kMiscStatus = 0x20591;

const olekit::ControlIdentity kIdentity{&CLSID_Pelorin, &IID_IPelorin, &DIID__IPelorinEvents,
                                        nullptr,        kMiscStatus,   0x00010000};

constexpr DWORD kSafetyOptions = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;

class PelorinControl final : public olekit::OleControl,
                             public IPelorin,
                             public IObjectSafety,
                             public ISupportErrorInfo {
public:
    PelorinControl() : OleControl(kIdentity) {
        if (!AgentPresent()) LaunchAgent();
    }

    // IUnknown, IDispatch: one object for both dispatch bases.
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (olekit::Offer<IPelorin>(iid, IID_IPelorin, this, out) ||
            olekit::Offer<IObjectSafety>(iid, IID_IObjectSafety, this, out) ||
            olekit::Offer<ISupportErrorInfo>(iid, IID_ISupportErrorInfo, this, out))
            return S_OK;
        return OleControl::QueryInterface(iid, out);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return OleControl::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return OleControl::Release(); }
    STDMETHODIMP GetTypeInfoCount(UINT *count) override { return OleControl::GetTypeInfoCount(count); }
    STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override {
        return OleControl::GetTypeInfo(index, lcid, info);
    }
    STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override {
        return OleControl::GetIDsOfNames(iid, names, count, lcid, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                        EXCEPINFO *exception, UINT *argumentError) override {
        return OleControl::Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
    }

    // IPelorin
    STDMETHODIMP SetHostName(BSTR host, BSTR port) override {
        return RegisterHost(olekit::AnsiFromBstr(host), olekit::AnsiFromBstr(port));
    }
    STDMETHODIMP UnloadPelorin() override {
        if (!ScriptingAllowed()) return E_ACCESSDENIED;
        SendToAgent(agentlink::kWmDestroy);
        return S_OK;
    }
    STDMETHODIMP SetFilterList(BSTR, BSTR, BSTR, BSTR) override { return S_OK; }
    STDMETHODIMP SetEncFilter(BSTR host, BSTR webHost, BSTR port, BSTR extensions, BSTR paths) override {
        return WriteEncFilter(olekit::AnsiFromBstr(host), olekit::AnsiFromBstr(webHost), olekit::AnsiFromBstr(port),
                              olekit::AnsiFromBstr(extensions), olekit::AnsiFromBstr(paths));
    }
    // Neither property keeps a value: its getter leaves the caller's out value as it was.
    STDMETHODIMP get_usekeepalive(LONG *) override { return S_OK; }
    STDMETHODIMP put_usekeepalive(LONG value) override { return PutKeepAlive(value); }
    STDMETHODIMP SetExceptProxyList(BSTR list) override {
        return SendExceptList(SysStringLen(list), olekit::AnsiFromBstr(list));
    }
    STDMETHODIMP get_ProxyCompulsionDestroy(LONG *) override { return S_OK; }
    STDMETHODIMP put_ProxyCompulsionDestroy(LONG value) override { return PutCompulsionDestroy(value); }

    // IObjectSafety: the control offers both options for every interface it answers; what
    // a browser switches on decides whether calls are checked against the page's site.
    STDMETHODIMP GetInterfaceSafetyOptions(REFIID iid, DWORD *supported, DWORD *enabled) override {
        if (!supported || !enabled) return E_POINTER;
        if (!Answers(iid)) return E_NOINTERFACE;
        *supported = kSafetyOptions;
        *enabled = safetyOptions_;
        return S_OK;
    }
    STDMETHODIMP SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override {
        if (!Answers(iid)) return E_NOINTERFACE;
        if (mask & ~kSafetyOptions) return E_FAIL;
        safetyOptions_ = (safetyOptions_ & ~mask) | (enabled & mask);
        return S_OK;
    }

    // ISupportErrorInfo
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID) override { return S_OK; }

    // IPersistPropertyBag: the extent and the two page parameters (each bound to the other
    // property's setter, as pages have always used them).
    STDMETHODIMP Load(IPropertyBag *bag, IErrorLog *log) override;
    STDMETHODIMP Save(IPropertyBag *bag, BOOL clearDirty, BOOL saveAll) override;
    using OleControl::Load;
    using OleControl::Save;

    // The members shared by the vtable and the dispatch table.
    HRESULT RegisterHost(const std::string &host, const std::string &port) {
        if (!ScriptingAllowed()) return E_ACCESSDENIED;
        const browser::HostBlock block = browser::HostRegistrationBlock(host, port);
        SendCopyDataToAgent(browser::kCopyDataHostPort, block.data(), block.size());
        return S_OK;
    }
    HRESULT WriteEncFilter(const std::string &section, const std::string &host, const std::string &port,
                           const std::string &extensions, const std::string &paths) {
        if (!ScriptingAllowed()) return E_ACCESSDENIED;
        if (!browser::EncDenySection({section, host, port, extensions, paths})) return E_INVALIDARG;
        // A file that cannot be created leaves the agent's list as it was: nothing to reload.
        if (RewriteEncDenyFile({section, host, port, extensions, paths})) SendToAgent(agentlink::kProxyReloadEncFilter);
        return S_OK;
    }
    HRESULT PutKeepAlive(long value) {
        if (!ScriptingAllowed()) return E_ACCESSDENIED;
        if (value == 0) SendToAgent(agentlink::kProxyKeepAliveOff);
        return S_OK;
    }
    HRESULT PutCompulsionDestroy(long value) {
        if (!ScriptingAllowed()) return E_ACCESSDENIED;
        if (value == 1) SendToAgent(agentlink::kProxyCompulsionDestroy, 1);
        return S_OK;
    }
    HRESULT SendExceptList(std::size_t characters, const std::string &list) {
        if (!ScriptingAllowed()) return E_ACCESSDENIED;
        const auto block = browser::ExceptProxyListBlock(characters, list);
        if (!block) {
            MessageBoxW(ControlWindow(), L"제한된 버퍼크기를 넘었습니다.", L"Warning", MB_OK);
            return S_OK;
        }
        SendCopyDataToAgent(browser::kCopyDataExceptProxyList, block->data(), block->size());
        return S_OK;
    }

protected:
    void DrawContent(HDC dc, const RECT &bounds) override {
        Rectangle(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
        static constexpr char kText[] = "ATL 3.0 : Pelorin";
        SetTextAlign(dc, TA_CENTER | TA_BASELINE);
        TextOutA(dc, (bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2, kText, sizeof kText - 1);
    }
    HRESULT DispatchIds(LPOLESTR *names, UINT count, DISPID *ids) override;
    HRESULT DispatchInvoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                           UINT *argumentError) override;

private:
    bool Answers(REFIID iid) {
        IUnknown *probe = nullptr;
        if (FAILED(QueryInterface(iid, reinterpret_cast<void **>(&probe)))) return false;
        probe->Release();
        return true;
    }
    bool ScriptingAllowed() {
        if (safetyOptions_ == 0) return true;  // a trusted host: it asked for no safety
        olekit::ComPtr<IOleClientSite> site;
        GetClientSite(site.receive());
        return PageMayScript(site.get());
    }

    DWORD safetyOptions_ = 0;
};

// A refused call or argument reaches the script as an exception of its own.
void Check(HRESULT hr) {
    if (hr == E_ACCESSDENIED) throw olekit::DispatchError{hr, L"This page may not use the Pelorin control."};
    if (FAILED(hr)) throw olekit::DispatchError{hr, L"The argument is refused."};
}

long PutLong(DispatchCall &call) {
    VARIANT value;
    VariantInit(&value);
    if (FAILED(VariantChangeType(&value, const_cast<VARIANT *>(&call.PutValue()), 0, VT_I4)))
        throw olekit::DispatchError{DISP_E_TYPEMISMATCH, L"A number is expected."};
    return V_I4(&value);
}

// A script reading a property gets what the getter left in a value that starts at 0.
template <typename Getter>
void ReturnGot(DispatchCall &call, PelorinControl &control, Getter getter) {
    LONG value = 0;
    (control.*getter)(&value);
    call.ReturnLong(value);
}

std::string Ansi(DispatchCall &call, UINT i) {
    return olekit::AnsiFromWide(call.Text(i));
}

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr WORD kProperty = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr olekit::DispatchMember<PelorinControl> kMembers[] = {
    {1, L"SetHostName", kMethod,
     [](PelorinControl &c, DispatchCall &call) { Check(c.RegisterHost(Ansi(call, 0), Ansi(call, 1))); }},
    {2, L"UnloadPelorin", kMethod, [](PelorinControl &c, DispatchCall &) { Check(c.UnloadPelorin()); }},
    {3, L"SetFilterList", kMethod, [](PelorinControl &, DispatchCall &) {}},
    {4, L"SetEncFilter", kMethod,
     [](PelorinControl &c, DispatchCall &call) {
         Check(c.WriteEncFilter(Ansi(call, 0), Ansi(call, 1), Ansi(call, 2), Ansi(call, 3), Ansi(call, 4)));
     }},
    {5, L"usekeepalive", kProperty,
     [](PelorinControl &c, DispatchCall &call) {
         if (call.IsPut())
             Check(c.PutKeepAlive(PutLong(call)));
         else
             ReturnGot(call, c, &PelorinControl::get_usekeepalive);
     }},
    {7, L"SetExceptProxyList", kMethod,
     [](PelorinControl &c, DispatchCall &call) {
         const std::wstring list = call.Text(0);
         Check(c.SendExceptList(list.size(), olekit::AnsiFromWide(list)));
     }},
    {8, L"ProxyCompulsionDestroy", kProperty,
     [](PelorinControl &c, DispatchCall &call) {
         if (call.IsPut())
             Check(c.PutCompulsionDestroy(PutLong(call)));
         else
             ReturnGot(call, c, &PelorinControl::get_ProxyCompulsionDestroy);
     }},
};
constexpr olekit::DispatchTable<PelorinControl> kTable{kMembers};

HRESULT PelorinControl::DispatchIds(LPOLESTR *names, UINT count, DISPID *ids) {
    return kTable.IdsOfNames(names, count, ids);
}

HRESULT PelorinControl::DispatchInvoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                                       UINT *argumentError) {
    return kTable.Invoke(*this, id, flags, params, result, exception, argumentError);
}

// A value of the bag as a long; false when the bag lacks it or it is no number.
bool ReadLong(IPropertyBag *bag, const wchar_t *name, IErrorLog *log, long *out) {
    VARIANT value;
    VariantInit(&value);
    V_VT(&value) = VT_I4;
    const bool ok = SUCCEEDED(bag->Read(name, &value, log)) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4));
    if (ok) *out = V_I4(&value);
    VariantClear(&value);
    return ok;
}

STDMETHODIMP PelorinControl::Load(IPropertyBag *bag, IErrorLog *log) {
    if (!bag) return E_POINTER;
    OleControl::Load(bag, log);
    SIZEL extent{};
    GetExtent(DVASPECT_CONTENT, &extent);
    long number = 0;
    if (ReadLong(bag, L"_cx", log, &number)) extent.cx = number;
    if (ReadLong(bag, L"_cy", log, &number)) extent.cy = number;
    SetExtent(DVASPECT_CONTENT, &extent);
    // "ProxyDestroy" sets usekeepalive and "usekeepalive" sets ProxyCompulsionDestroy.
    if (ReadLong(bag, L"ProxyDestroy", log, &number)) PutKeepAlive(number);
    if (ReadLong(bag, L"usekeepalive", log, &number)) PutCompulsionDestroy(number);
    return S_OK;
}

STDMETHODIMP PelorinControl::Save(IPropertyBag *bag, BOOL clearDirty, BOOL saveAll) {
    if (!bag) return E_POINTER;
    SIZEL extent{};
    GetExtent(DVASPECT_CONTENT, &extent);
    for (const auto &[name, number] : {std::pair{L"_cx", extent.cx}, std::pair{L"_cy", extent.cy}}) {
        VARIANT value;
        VariantInit(&value);
        V_VT(&value) = VT_I4;
        V_I4(&value) = number;
        const HRESULT hr = bag->Write(name, &value);
        if (FAILED(hr)) return hr;
    }
    return OleControl::Save(bag, clearDirty, saveAll);
}

}  // namespace

HRESULT CreateControl(REFIID iid, void **out) {
    return olekit::HandOut(static_cast<olekit::OleControl *>(new (std::nothrow) PelorinControl()), iid, out);
}

}  // namespace tamsel
