#include "recorded_call.h"

#include <cstdio>
#include <cstring>

namespace hexmire::stand_in {
namespace {

std::string ansi(BSTR text) {
    const int wide = static_cast<int>(SysStringLen(text));
    if (wide == 0) return {};
    const int size = WideCharToMultiByte(CP_ACP, 0, text, wide, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, wide, out.data(), size, nullptr, nullptr);
    return out;
}

BSTR bstr(const std::string &text) {
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(wide));
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, wide);
    return out;
}

// The scripted bytes as the scripted type: an array of one- or four-byte elements, or a
// four-byte integer.
void fill_variant(VARIANT *out, const Answer &answer) {
    VariantInit(out);
    if (!answer.bytes) return;
    const Bytes &bytes = *answer.bytes;
    if (!(answer.vt & VT_ARRAY)) {
        out->vt = VT_I4;
        out->lVal = answer.value;
        return;
    }
    const VARTYPE element = answer.vt & VT_TYPEMASK;
    const ULONG size = element == VT_I4 ? 4 : 1;
    SAFEARRAY *array = SafeArrayCreateVector(element, 0, static_cast<ULONG>(bytes.size() / size));
    void *data = nullptr;
    SafeArrayAccessData(array, &data);
    std::memcpy(data, bytes.data(), bytes.size() / size * size);
    SafeArrayUnaccessData(array);
    out->vt = VT_ARRAY | element;
    out->parray = array;
}

}  // namespace

RecordedCall::RecordedCall(const std::string &folder, const char *server, int slot, int call)
    : folder_(folder),
      line_(std::string(server) + " " + std::to_string(slot)),
      answer_(find_answer(folder, server, slot, call)) {}

void RecordedCall::add(BSTR text) {
    line_ += text ? " T=" + hex(ansi(text)) : " T=null";
}

void RecordedCall::add(const VARIANT &bytes) {
    char type[16];
    std::snprintf(type, sizeof type, " V%04x", bytes.vt);
    line_ += type;
    if (bytes.vt != (VT_ARRAY | VT_UI1) || !bytes.parray) return;
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(bytes.parray, 1, &lower);
    SafeArrayGetUBound(bytes.parray, 1, &upper);
    void *data = nullptr;
    SafeArrayAccessData(bytes.parray, &data);
    line_ += "=" + hex(data, upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0);
    SafeArrayUnaccessData(bytes.parray);
}

void RecordedCall::add(long number) {
    line_ += " N=" + std::to_string(number);
}

void RecordedCall::add(BSTR *text) {
    line_ += *text ? " OUT!" : " OUT";
    texts_.push_back(text);
}

void RecordedCall::add(VARIANT *bytes) {
    line_ += " OUTV";
    variants_.push_back(bytes);
}

void RecordedCall::add(long *value) {
    line_ += " OUTN";
    values_.push_back(value);
}

HRESULT RecordedCall::finish(long *result) {
    append_log(folder_, line_ + " R");
    const std::optional<std::string> *texts[] = {&answer_.text, &answer_.text2};
    for (std::size_t i = 0; i < texts_.size() && i < 2; ++i)
        if (*texts[i]) *texts_[i] = bstr(**texts[i]);
    for (VARIANT *variant : variants_) fill_variant(variant, answer_);
    for (long *value : values_) *value = answer_.value;
    *result = answer_.result;
    return answer_.hr;
}

}  // namespace hexmire::stand_in
