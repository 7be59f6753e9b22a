// Automation objects reached by member name through IDispatch, so that any server of the
// same names answers (the SOAP toolkit's objects, the XML document model's nodes). A failed
// call throws ComFailure with the failure's description text.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <initializer_list>
#include <stdexcept>
#include <string>

#include "olekit/com_ptr.h"

namespace gondalet {

struct ComFailure {
    HRESULT code;
    std::string description;
};

// One argument or result (owns its VARIANT).
class AutoValue {
public:
    AutoValue() { VariantInit(&value_); }
    AutoValue(const std::string &text);  // a BSTR in the ANSI code page
    AutoValue(const char *text) : AutoValue(std::string(text)) {}
    AutoValue(long number);
    AutoValue(const AutoValue &other);
    AutoValue &operator=(const AutoValue &) = delete;
    ~AutoValue() { VariantClear(&value_); }

    VARIANT *get() { return &value_; }
    const VARIANT *get() const { return &value_; }
    std::string Text() const;  // coerced; empty for empty or null values
    bool Bool() const;
    long Long() const;
    // The object held (VT_DISPATCH), possibly none.
    class AutoObject Object() const;

private:
    VARIANT value_;
};

class AutoObject {
public:
    AutoObject() = default;
    explicit AutoObject(olekit::ComPtr<IDispatch> object) : object_(std::move(object)) {}
    // A new object of the class, asked for iid (which must speak IDispatch).
    static HRESULT Create(const CLSID &clsid, const IID &iid, AutoObject *out);

    explicit operator bool() const { return static_cast<bool>(object_); }
    void reset() { object_.reset(); }

    AutoValue Get(const wchar_t *name, std::initializer_list<AutoValue> arguments = {}) const;
    AutoValue Call(const wchar_t *name, std::initializer_list<AutoValue> arguments = {}) const;
    void Put(const wchar_t *name, std::initializer_list<AutoValue> arguments, const AutoValue &value) const;

private:
    AutoValue Invoke(const wchar_t *name, WORD flags, std::initializer_list<AutoValue> arguments,
                     const AutoValue *putValue) const;
    olekit::ComPtr<IDispatch> object_;
};

}  // namespace gondalet
