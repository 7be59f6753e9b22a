#include "com_args.h"

#include <climits>
#include <cstring>
#include <cwchar>
#include <string>

#include "Hexmire.h"

namespace hexmire {
namespace {

// A one-dimensional array whose elements are one byte or wider (so that its element count
// in bytes lies inside its data), held by the VARIANT itself rather than by reference.
SAFEARRAY *byte_array(const VARIANT &v) {
    if (!(v.vt & VT_ARRAY) || (v.vt & VT_BYREF) || !(v.vt & 0x11) || !v.parray) return nullptr;
    if (SafeArrayGetDim(v.parray) != 1 || SafeArrayGetElemsize(v.parray) < 1) return nullptr;
    return v.parray;
}

std::size_t element_count(SAFEARRAY *array) {
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper))) return 0;
    return upper < lower ? 0 : static_cast<std::size_t>(upper - lower) + 1;
}

// Copies at most capacity bytes; returns how many.
std::size_t copy_elements(SAFEARRAY *array, void *destination, std::size_t capacity) {
    std::size_t count = element_count(array);
    if (count > capacity) count = capacity;
    void *data = nullptr;
    if (count == 0 || FAILED(SafeArrayAccessData(array, &data))) return 0;
    std::memcpy(destination, data, count);
    SafeArrayUnaccessData(array);
    return count;
}

}  // namespace

InText::InText(const char *text) {
    if (!text) {
        ok_ = true;
        return;
    }
    const int wide = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wide <= 0) return;
    bstr_ = SysAllocStringLen(nullptr, static_cast<UINT>(wide - 1));
    if (!bstr_) return;
    MultiByteToWideChar(CP_ACP, 0, text, -1, bstr_, wide);
    ok_ = true;
}

InBytes::InBytes(const void *data, int length) {
    VariantInit(&value_);
    if (length < 0 || (!data && length > 0)) return;
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(length));
    if (!array) return;
    void *bytes = nullptr;
    if (FAILED(SafeArrayAccessData(array, &bytes))) {
        SafeArrayDestroy(array);
        return;
    }
    std::memset(bytes, 0, static_cast<std::size_t>(length));
    if (length > 0) std::memcpy(bytes, data, static_cast<std::size_t>(length));
    SafeArrayUnaccessData(array);
    value_.vt = VT_ARRAY | VT_UI1;
    value_.parray = array;
    ok_ = true;
}

InBytes::InBytes(InBytes &&other) noexcept : value_(other.value_), ok_(other.ok_) {
    VariantInit(&other.value_);
    other.ok_ = false;
}

InBytes InBytes::of_bin(const BIN *bin) {
    return bin ? InBytes(bin->data, bin->len) : InBytes(nullptr, -1);
}

InBytes InBytes::of_wide(const wchar_t *text) {
    if (!text) return InBytes(nullptr, 0);
    const std::size_t bytes = std::wcslen(text) * sizeof(wchar_t);
    return InBytes(text, bytes > INT_MAX ? -1 : static_cast<int>(bytes));
}

InBytes InBytes::of_ansi(const char *text) {
    if (!text) return InBytes(nullptr, 0);
    const std::size_t bytes = std::strlen(text);
    return InBytes(text, bytes > INT_MAX ? -1 : static_cast<int>(bytes));
}

void OutText::copy_to(char *buffer) const {
    if (!bstr_ || !buffer) return;
    const int wide = static_cast<int>(SysStringLen(bstr_));
    std::string text;
    if (wide > 0) {
        const int ansi = WideCharToMultiByte(CP_ACP, 0, bstr_, wide, nullptr, 0, nullptr, nullptr);
        if (ansi <= 0) return;
        text.resize(static_cast<std::size_t>(ansi));
        WideCharToMultiByte(CP_ACP, 0, bstr_, wide, text.data(), ansi, nullptr, nullptr);
    }
    // Keep whole characters: a lead byte never ends the copy.
    std::size_t length = 0;
    while (length < text.size()) {
        const std::size_t step = IsDBCSLeadByte(static_cast<BYTE>(text[length])) ? 2 : 1;
        if (length + step > HEXMIRE_TEXT - 1) break;
        length += step;
    }
    if (length > text.size()) length = text.size();
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
}

int CopyVariantBytes(const VARIANT &v, void *destination, std::size_t capacity) {
    SAFEARRAY *array = byte_array(v);
    if (!array || (!destination && capacity > 0)) return -1;
    copy_elements(array, destination, capacity);
    return 0;
}

int VariantBytesToBin(const VARIANT &v, BIN *out) {
    SAFEARRAY *array = byte_array(v);
    if (!array || !out) return -1;
    const std::size_t count = element_count(array);
    if (count > INT_MAX) return -1;
    auto *buffer = static_cast<unsigned char *>(KVL_calloc(static_cast<int>(count), 1));
    if (!buffer) return -1;
    copy_elements(array, buffer, count);
    *out = BIN{static_cast<int>(count), buffer};
    return 0;
}

}  // namespace hexmire
