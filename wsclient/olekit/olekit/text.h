// Text across COM boundaries: BSTRs converted in the system ANSI code page.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>
#include <string_view>

namespace olekit {

// A null BSTR counts as the empty text.
std::string AnsiFromWide(std::wstring_view text);
std::string AnsiFromBstr(BSTR text);
std::wstring WideFromAnsi(std::string_view text);
// A new BSTR (the caller frees it), or nullptr when out of memory.
BSTR BstrFromAnsi(std::string_view text);
BSTR BstrFromWide(std::wstring_view text);

// Owns one BSTR.
class Bstr {
public:
    Bstr() = default;
    explicit Bstr(std::wstring_view text) : text_(BstrFromWide(text)) {}
    ~Bstr() { SysFreeString(text_); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    BSTR get() const { return text_; }
    BSTR *receive() {
        SysFreeString(text_);
        text_ = nullptr;
        return &text_;
    }
    BSTR release() {
        BSTR out = text_;
        text_ = nullptr;
        return out;
    }

private:
    BSTR text_ = nullptr;
};

}  // namespace olekit
