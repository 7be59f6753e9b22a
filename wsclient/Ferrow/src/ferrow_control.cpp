#include "ferrow_control.h"

#include <new>
#include <string>

#include "Ferrow.h"
#include "ferrow_resources.h"
#include "gondalet_binding.h"
#include "olekit/class_factory.h"
#include "olekit/dispatch.h"
#include "olekit/module.h"
#include "olekit/ole_control.h"
#include "olekit/property_page.h"
#include "olekit/text.h"

namespace ferrow {

const CLSID kControlClass = {0x4C608321, 0x2D60, 0x4652, {0xA0, 0x3E, 0xD3, 0xCA, 0x91, 0x0C, 0xD0, 0x70}};
const CLSID kPropertyPageClass = {0x67395DD9, 0x6EC8, 0x4210, {0xBA, 0xA2, 0x6B, 0x31, 0xD5, 0x57, 0x14, 0xA3}};

namespace {

using olekit::DispatchCall;

// Activate when visible, set client site first, inside-out, cannot link inside, recompose
// on resize.
constexpr DWORD kMiscStatus = 0x20191;

const olekit::ControlIdentity kIdentity{&kControlClass,      &DIID__DFerrow, &DIID__DFerrowEvents,
                                        &kPropertyPageClass, kMiscStatus,    0x00010000};

const olekit::PropertyPageIdentity kPageIdentity{&kPropertyPageClass, IDD_PROPPAGE_FERROW, IDS_FERROW_PAGE_CAPTION};

std::string Ansi(DispatchCall &call, UINT i) {
    return olekit::AnsiFromWide(call.Text(i));
}

// What a method returns when its Gondalet entry is not bound.
constexpr long kUnbound = -1;

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

class FerrowControl final : public olekit::OleControl {
public:
    FerrowControl();

    void AddParam(DispatchCall &call) {
        const auto entry = Gondalet().addParam;
        call.ReturnLong(entry ? entry(Ansi(call, 0).c_str(), Ansi(call, 1).c_str()) : kUnbound);
    }
    static void UrlCall(GondaletEntries::UrlCall entry, DispatchCall &call) {
        call.ReturnLong(entry ? entry(Ansi(call, 0).c_str()) : kUnbound);
    }
    void Close(DispatchCall &call) {
        const auto entry = Gondalet().close;
        call.ReturnLong(entry ? entry() : kUnbound);
    }
    void GetValue(DispatchCall &call) {
        const auto entry = Gondalet().getValue;
        char value[1024] = "";
        const long index = call.Long(0);
        const std::string key = Ansi(call, 1);
        if (entry) entry(static_cast<int>(index), key.c_str(), value);
        call.ReturnText(olekit::WideFromAnsi(value));
    }
    void AboutBox(DispatchCall &) {
        DialogBoxParamW(olekit::ModuleInstance(), MAKEINTRESOURCEW(IDD_ABOUTBOX_FERROW), ControlWindow(), AboutProc, 0);
    }

protected:
    void DrawContent(HDC dc, const RECT &bounds) override {
        FillRect(dc, &bounds, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        Ellipse(dc, bounds.left, bounds.top, bounds.right, bounds.bottom);
    }
    HRESULT DispatchIds(LPOLESTR *names, UINT count, DISPID *ids) override;
    HRESULT DispatchInvoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                           UINT *argumentError) override;
};

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr olekit::DispatchMember<FerrowControl> kMembers[] = {
    {1, L"WSAddParam", kMethod, [](FerrowControl &c, DispatchCall &call) { c.AddParam(call); }},
    {2, L"WSQualify", kMethod,
     [](FerrowControl &, DispatchCall &call) { FerrowControl::UrlCall(Gondalet().qualify, call); }},
    {3, L"WSApproval", kMethod,
     [](FerrowControl &, DispatchCall &call) { FerrowControl::UrlCall(Gondalet().approval, call); }},
    {4, L"WSCancel", kMethod,
     [](FerrowControl &, DispatchCall &call) { FerrowControl::UrlCall(Gondalet().cancel, call); }},
    {5, L"WSClose", kMethod, [](FerrowControl &c, DispatchCall &call) { c.Close(call); }},
    {6, L"WSPing", kMethod, [](FerrowControl &, DispatchCall &call) { FerrowControl::UrlCall(Gondalet().ping, call); }},
    {7, L"WSGetValue", kMethod, [](FerrowControl &c, DispatchCall &call) { c.GetValue(call); }},
    {DISPID_ABOUTBOX, L"AboutBox", kMethod, [](FerrowControl &c, DispatchCall &call) { c.AboutBox(call); }},
};
constexpr olekit::DispatchTable<FerrowControl> kTable{kMembers};

FerrowControl::FerrowControl() : OleControl(kIdentity) {}

HRESULT FerrowControl::DispatchIds(LPOLESTR *names, UINT count, DISPID *ids) {
    return kTable.IdsOfNames(names, count, ids);
}

HRESULT FerrowControl::DispatchInvoke(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                                      UINT *argumentError) {
    return kTable.Invoke(*this, id, flags, params, result, exception, argumentError);
}

}  // namespace

HRESULT CreateControl(REFIID iid, void **out) {
    return olekit::HandOut(new (std::nothrow) FerrowControl(), iid, out);
}

HRESULT CreatePropertyPage(REFIID iid, void **out) {
    return olekit::HandOutPropertyPage(kPageIdentity, iid, out);
}

}  // namespace ferrow
