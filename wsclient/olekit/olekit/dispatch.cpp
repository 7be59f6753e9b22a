#include "olekit/dispatch.h"

#include <new>

#include "olekit/text.h"

namespace olekit {
namespace {

const VARIANT &Unwrapped(const VARIANT &value) {
    if (V_VT(&value) == (VT_VARIANT | VT_BYREF) && V_VARIANTREF(&value)) return *V_VARIANTREF(&value);
    return value;
}

}  // namespace

DispatchCall::DispatchCall(WORD flags, DISPPARAMS *params, VARIANT *result)
    : flags_(flags), params_(params), result_(result) {
    if (result_) VariantInit(result_);
}

UINT DispatchCall::Count() const {
    if (!params_) return 0;
    return IsPut() && params_->cNamedArgs > 0 ? params_->cArgs - 1 : params_->cArgs;
}

UINT DispatchCall::Position(UINT i) const {
    // rgvarg holds the arguments last first; a put value sits at index 0.
    return (IsPut() && params_->cNamedArgs > 0 ? 1 : 0) + (Count() - 1 - i);
}

bool DispatchCall::Given(UINT i) const {
    if (i >= Count()) return false;
    const VARIANT &value = Unwrapped(params_->rgvarg[Position(i)]);
    return !(V_VT(&value) == VT_ERROR && V_ERROR(&value) == DISP_E_PARAMNOTFOUND);
}

const VARIANT &DispatchCall::Arg(UINT i, UINT *position) const {
    if (i >= Count()) throw DispatchArgumentError{DISP_E_PARAMNOTFOUND, 0};
    *position = Position(i);
    if (!Given(i)) throw DispatchArgumentError{DISP_E_PARAMNOTFOUND, *position};
    return Unwrapped(params_->rgvarg[*position]);
}

namespace {

VARIANT Coerced(const VARIANT &value, VARTYPE type, UINT position) {
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, const_cast<VARIANT *>(&value), 0, type)))
        throw DispatchArgumentError{DISP_E_TYPEMISMATCH, position};
    return converted;
}

std::wstring TextOf(BSTR text) {
    return text ? std::wstring(text, SysStringLen(text)) : std::wstring();
}

}  // namespace

std::wstring DispatchCall::Text(UINT i) const {
    UINT position = 0;
    const VARIANT &value = Arg(i, &position);
    if (V_VT(&value) == VT_BSTR) return TextOf(V_BSTR(&value));
    if (V_VT(&value) == VT_EMPTY || V_VT(&value) == VT_NULL) return {};
    VARIANT converted = Coerced(value, VT_BSTR, position);
    std::wstring out = TextOf(V_BSTR(&converted));
    VariantClear(&converted);
    return out;
}

std::wstring DispatchCall::TextOr(UINT i, std::wstring_view fallback) const {
    return Given(i) ? Text(i) : std::wstring(fallback);
}

long DispatchCall::Long(UINT i) const {
    UINT position = 0;
    const VARIANT converted = Coerced(Arg(i, &position), VT_I4, position);
    return V_I4(&converted);
}

bool DispatchCall::Bool(UINT i) const {
    UINT position = 0;
    const VARIANT converted = Coerced(Arg(i, &position), VT_BOOL, position);
    return V_BOOL(&converted) != VARIANT_FALSE;
}

IUnknown *DispatchCall::Object(UINT i) const {
    UINT position = 0;
    const VARIANT &value = Arg(i, &position);
    switch (V_VT(&value)) {
    case VT_UNKNOWN:
        return V_UNKNOWN(&value);
    case VT_DISPATCH:
        return V_DISPATCH(&value);
    case VT_UNKNOWN | VT_BYREF:
        return V_UNKNOWNREF(&value) ? *V_UNKNOWNREF(&value) : nullptr;
    case VT_DISPATCH | VT_BYREF:
        return V_DISPATCHREF(&value) ? *V_DISPATCHREF(&value) : nullptr;
    case VT_EMPTY:
    case VT_NULL:
        return nullptr;
    default:
        throw DispatchArgumentError{DISP_E_TYPEMISMATCH, position};
    }
}

const VARIANT &DispatchCall::PutValue() const {
    if (!IsPut() || !params_ || params_->cNamedArgs == 0 || params_->cArgs == 0)
        throw DispatchArgumentError{DISP_E_PARAMNOTFOUND, 0};
    return Unwrapped(params_->rgvarg[0]);
}

void DispatchCall::ReturnLong(long value) {
    if (!result_) return;
    V_VT(result_) = VT_I4;
    V_I4(result_) = value;
}

void DispatchCall::ReturnBool(bool value) {
    if (!result_) return;
    V_VT(result_) = VT_BOOL;
    V_BOOL(result_) = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void DispatchCall::ReturnText(std::wstring_view text) {
    if (!result_) return;
    BSTR copy = BstrFromWide(text);
    if (!copy) throw std::bad_alloc();
    V_VT(result_) = VT_BSTR;
    V_BSTR(result_) = copy;
}

void DispatchCall::ReturnObject(IDispatch *object) {
    if (!result_) {
        if (object) object->Release();
        return;
    }
    V_VT(result_) = VT_DISPATCH;
    V_DISPATCH(result_) = object;
}

void DispatchCall::ReturnUnknown(IUnknown *object) {
    if (!result_) {
        if (object) object->Release();
        return;
    }
    V_VT(result_) = VT_UNKNOWN;
    V_UNKNOWN(result_) = object;
}

void DispatchCall::ReturnNull() {
    if (result_) V_VT(result_) = VT_NULL;
}

HRESULT RunDispatchCall(void (*thunk)(void *context, DispatchCall &call), void *context, WORD flags, DISPPARAMS *params,
                        VARIANT *result, EXCEPINFO *exception, UINT *argumentError) {
    DispatchCall call(flags, params, result);
    try {
        thunk(context, call);
        return S_OK;
    } catch (const DispatchArgumentError &error) {
        if (argumentError) *argumentError = error.position;
        return error.code;
    } catch (const DispatchError &error) {
        if (result) VariantClear(result);
        if (!exception) return error.code;
        *exception = EXCEPINFO{};
        exception->scode = error.code;
        exception->bstrDescription = BstrFromWide(error.description);
        return DISP_E_EXCEPTION;
    } catch (const std::bad_alloc &) {
        if (result) VariantClear(result);
        return E_OUTOFMEMORY;
    } catch (...) {
        if (result) VariantClear(result);
        return E_UNEXPECTED;
    }
}

}  // namespace olekit
