// The arguments of one server call as COM types, each released when it goes out of scope.
// Texts cross as BSTRs in the system ANSI code page; bytes as a VARIANT holding a
// one-dimensional VT_UI1 SAFEARRAY (VT_ARRAY | VT_UI1), passed by value.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>

#include "KorvanIO.h"

namespace hexmire {

class InText {
public:
    // A NULL text gives a NULL BSTR, which COM reads as empty.
    explicit InText(const char *text);
    ~InText() { SysFreeString(bstr_); }
    InText(const InText &) = delete;
    InText &operator=(const InText &) = delete;
    bool ok() const { return ok_; }
    BSTR get() const { return bstr_; }

private:
    BSTR bstr_ = nullptr;
    bool ok_ = false;
};

class InBytes {
public:
    // Not ok for a negative length, a NULL source of some length, or no memory.
    InBytes(const void *data, int length);
    InBytes(InBytes &&other) noexcept;
    ~InBytes() { VariantClear(&value_); }
    InBytes(const InBytes &) = delete;
    InBytes &operator=(const InBytes &) = delete;
    InBytes &operator=(InBytes &&) = delete;
    bool ok() const { return ok_; }
    const VARIANT &get() const { return value_; }

    static InBytes of_bin(const BIN *bin);
    // The characters without their terminator, two bytes each; NULL sends an empty array.
    static InBytes of_wide(const wchar_t *text);
    // The characters without their terminator; NULL sends an empty array.
    static InBytes of_ansi(const char *text);

private:
    VARIANT value_;
    bool ok_ = false;
};

// A BSTR that the server fills.
class OutText {
public:
    OutText() = default;
    ~OutText() { SysFreeString(bstr_); }
    OutText(const OutText &) = delete;
    OutText &operator=(const OutText &) = delete;
    BSTR *receiver() { return &bstr_; }
    bool returned() const { return bstr_ != nullptr; }
    // The text in the ANSI code page into a caller's buffer of 1,024 bytes, cut at a
    // character boundary to fit with its terminator. Nothing when no text came back.
    void copy_to(char *buffer) const;

private:
    BSTR bstr_ = nullptr;
};

// A VARIANT that the server fills.
class OutBytes {
public:
    OutBytes() { VariantInit(&value_); }
    ~OutBytes() { VariantClear(&value_); }
    OutBytes(const OutBytes &) = delete;
    OutBytes &operator=(const OutBytes &) = delete;
    VARIANT *receiver() { return &value_; }
    const VARIANT &get() const { return value_; }

private:
    VARIANT value_;
};

// True when every argument was built.
template <typename... Args>
bool all_ok(const Args &...args) {
    return (args.ok() && ...);
}

// Copies up to capacity bytes of a byte-array VARIANT to destination: 0, or -1 when v holds
// no byte array.
int CopyVariantBytes(const VARIANT &v, void *destination, std::size_t capacity);
// The bytes of a byte-array VARIANT in a new KVL_calloc buffer: out = {count, buffer}; 0 or -1.
int VariantBytesToBin(const VARIANT &v, BIN *out);

}  // namespace hexmire
