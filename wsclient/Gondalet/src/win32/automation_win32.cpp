#include "automation_win32.h"

#include <vector>

#include "olekit/text.h"
#include "text_format.h"

namespace gondalet {
namespace {

std::string HresultText(HRESULT code) {
    return Format("HRESULT=0x%08lX", static_cast<unsigned long>(code));
}

[[noreturn]] void ThrowFailure(HRESULT code, const std::string &what) {
    throw ComFailure{code, what + " " + HresultText(code)};
}

}  // namespace

AutoValue::AutoValue(const std::string &text) {
    VariantInit(&value_);
    V_VT(&value_) = VT_BSTR;
    V_BSTR(&value_) = olekit::BstrFromAnsi(text);
    if (!V_BSTR(&value_)) throw std::bad_alloc();
}

AutoValue::AutoValue(long number) {
    VariantInit(&value_);
    V_VT(&value_) = VT_I4;
    V_I4(&value_) = number;
}

AutoValue::AutoValue(const AutoValue &other) {
    VariantInit(&value_);
    if (FAILED(VariantCopy(&value_, const_cast<VARIANT *>(&other.value_)))) throw std::bad_alloc();
}

std::string AutoValue::Text() const {
    if (V_VT(&value_) == VT_EMPTY || V_VT(&value_) == VT_NULL) return {};
    if (V_VT(&value_) == VT_BSTR) return olekit::AnsiFromBstr(V_BSTR(&value_));
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT *>(&value_), 0, VT_BSTR);
    if (FAILED(hr)) ThrowFailure(hr, "Value is not text.");
    std::string out = olekit::AnsiFromBstr(V_BSTR(&converted));
    VariantClear(&converted);
    return out;
}

bool AutoValue::Bool() const {
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT *>(&value_), 0, VT_BOOL);
    if (FAILED(hr)) ThrowFailure(hr, "Value is not a truth value.");
    return V_BOOL(&converted) != VARIANT_FALSE;
}

long AutoValue::Long() const {
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, const_cast<VARIANT *>(&value_), 0, VT_I4);
    if (FAILED(hr)) ThrowFailure(hr, "Value is not a number.");
    return V_I4(&converted);
}

AutoObject AutoValue::Object() const {
    if (V_VT(&value_) == VT_DISPATCH) return AutoObject(olekit::ComPtr<IDispatch>::Share(V_DISPATCH(&value_)));
    if (V_VT(&value_) == VT_UNKNOWN && V_UNKNOWN(&value_)) {
        olekit::ComPtr<IDispatch> object;
        V_UNKNOWN(&value_)->QueryInterface(IID_IDispatch, object.receive_void());
        return AutoObject(object);
    }
    return AutoObject();
}

HRESULT AutoObject::Create(const CLSID &clsid, const IID &iid, AutoObject *out) {
    olekit::ComPtr<IUnknown> created;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER,
                                  iid, created.receive_void());
    if (FAILED(hr)) return hr;
    olekit::ComPtr<IDispatch> object;
    hr = created->QueryInterface(IID_IDispatch, object.receive_void());
    if (FAILED(hr)) return hr;
    *out = AutoObject(object);
    return S_OK;
}

AutoValue AutoObject::Get(const wchar_t *name, std::initializer_list<AutoValue> arguments) const {
    return Invoke(name, DISPATCH_PROPERTYGET, arguments, nullptr);
}

AutoValue AutoObject::Call(const wchar_t *name, std::initializer_list<AutoValue> arguments) const {
    return Invoke(name, DISPATCH_METHOD, arguments, nullptr);
}

void AutoObject::Put(const wchar_t *name, std::initializer_list<AutoValue> arguments, const AutoValue &value) const {
    Invoke(name, DISPATCH_PROPERTYPUT, arguments, &value);
}

AutoValue AutoObject::Invoke(const wchar_t *name, WORD flags, std::initializer_list<AutoValue> arguments,
                             const AutoValue *putValue) const {
    const std::string memberName = olekit::AnsiFromWide(name);
    if (!object_) ThrowFailure(E_POINTER, "No object for " + memberName + ".");
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) ThrowFailure(hr, "Unknown member " + memberName + ".");

    // Arguments go last first; a put value first of all, as the named put argument.
    std::vector<VARIANT> reversed;
    if (putValue) reversed.push_back(*putValue->get());
    for (auto at = arguments.end(); at != arguments.begin();) reversed.push_back(*(--at)->get());
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), putValue ? &putId : nullptr, static_cast<UINT>(reversed.size()),
                      putValue ? 1u : 0u};
    AutoValue result;
    EXCEPINFO exception{};
    UINT argumentError = 0;
    hr = object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, putValue ? nullptr : result.get(),
                         &exception, &argumentError);
    if (hr == DISP_E_EXCEPTION) {
        if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
        std::string description = olekit::AnsiFromBstr(exception.bstrDescription);
        const HRESULT code = exception.scode ? exception.scode : static_cast<HRESULT>(exception.wCode);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrHelpFile);
        if (description.empty()) description = memberName + " failed. " + HresultText(code);
        throw ComFailure{code, description};
    }
    if (FAILED(hr)) ThrowFailure(hr, memberName + " failed.");
    return result;
}

}  // namespace gondalet
