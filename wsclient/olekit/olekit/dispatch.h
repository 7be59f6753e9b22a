// IDispatch from a table of members: names are found without regard to case, arguments
// are coerced the way automation callers expect, and a member reports a failure to the
// caller by throwing DispatchError (DISP_E_EXCEPTION with its description).
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <span>
#include <string>
#include <string_view>

namespace olekit {

struct DispatchError {
    HRESULT code;
    std::wstring description;
};

// One Invoke: the arguments in call order and the result slot.
class DispatchCall {
public:
    DispatchCall(WORD flags, DISPPARAMS *params, VARIANT *result);

    bool IsPut() const { return (flags_ & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
    // Positional arguments, without the value of a property put.
    UINT Count() const;
    // Argument i in call order (0 is the first), coerced; a missing or unconvertible
    // argument ends the call with the matching DISP_E_ error.
    std::wstring Text(UINT i) const;
    // Text(i), or fallback when the caller left argument i out.
    std::wstring TextOr(UINT i, std::wstring_view fallback) const;
    long Long(UINT i) const;
    bool Bool(UINT i) const;
    // An object argument (VT_UNKNOWN or VT_DISPATCH, also by reference); null for an
    // empty or null argument. No reference is added.
    IUnknown *Object(UINT i) const;
    // The assigned value of a property put.
    const VARIANT &PutValue() const;

    void ReturnLong(long value);
    void ReturnBool(bool value);
    void ReturnText(std::wstring_view text);
    // Hands over a reference the caller already holds (released when there is no slot);
    // a null object is returned as an empty object reference.
    void ReturnObject(IDispatch *object);
    void ReturnUnknown(IUnknown *object);
    void ReturnNull();

private:
    // Argument i and its index into rgvarg.
    const VARIANT &Arg(UINT i, UINT *position) const;
    UINT Position(UINT i) const;
    bool Given(UINT i) const;

    WORD flags_;
    DISPPARAMS *params_;
    VARIANT *result_;
};

// Thrown by DispatchCall for a bad argument; Invoke turns it into its result.
struct DispatchArgumentError {
    HRESULT code;
    UINT position;  // index into rgvarg
};

template <class T>
struct DispatchMember {
    DISPID id;
    const wchar_t *name;
    WORD flags;  // the DISPATCH_ kinds the member answers
    void (*call)(T &self, DispatchCall &call);
};

// Runs one member call and maps what it throws to an Invoke result.
HRESULT RunDispatchCall(void (*thunk)(void *context, DispatchCall &call), void *context, WORD flags, DISPPARAMS *params,
                        VARIANT *result, EXCEPINFO *exception, UINT *argumentError);

template <class T>
class DispatchTable {
public:
    constexpr explicit DispatchTable(std::span<const DispatchMember<T>> members) : members_(members) {}

    HRESULT IdsOfNames(LPOLESTR *names, UINT count, DISPID *ids) const {
        if (!names || !ids) return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (count == 0) return S_OK;
        for (const auto &member : members_) {
            if (names[0] && lstrcmpiW(names[0], member.name) == 0) {
                ids[0] = member.id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // no named arguments
            }
        }
        return DISP_E_UNKNOWNNAME;
    }

    HRESULT Invoke(T &self, DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *exception,
                   UINT *argumentError) const {
        for (const auto &member : members_) {
            if (member.id != id) continue;
            if (!(member.flags & flags)) return DISP_E_MEMBERNOTFOUND;
            struct Context {
                T &self;
                const DispatchMember<T> &member;
            } context{self, member};
            return RunDispatchCall(
                [](void *c, DispatchCall &call) {
                    auto &ctx = *static_cast<Context *>(c);
                    ctx.member.call(ctx.self, call);
                },
                &context, flags, params, result, exception, argumentError);
        }
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    std::span<const DispatchMember<T>> members_;
};

}  // namespace olekit
