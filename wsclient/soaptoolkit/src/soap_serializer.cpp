// The serializer: Init on a stream, then the envelope element by element; EndEnvelope
// writes the whole envelope into the stream in the envelope's charset (characters the
// charset lacks as character references).
#include <objbase.h>

#include <new>
#include <string>

#include "charsets_win32.h"
#include "dispatch_object.h"
#include "envelope_writer.h"
#include "olekit/class_factory.h"
#include "olekit/com_ptr.h"
#include "toolkit_ids.h"

namespace soapkit {
namespace {

using olekit::ComPtr;
using olekit::DispatchCall;
using olekit::DispatchError;

UINT CodePageOf(const std::wstring &charset) {
    const UINT codePage = CodePageOfCharset(charset);
    if (!codePage) throw DispatchError{E_INVALIDARG, L"Serializer:Unsupported charset " + charset + L"."};
    return codePage;
}

// One character (one or two UTF-16 units) in the code page; false when it has no form there.
bool EncodeCharacter(UINT codePage, std::wstring_view unit, std::string &out) {
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, unit.data(), static_cast<int>(unit.size()), bytes,
                                      sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) return false;
    out.append(bytes, n);
    return true;
}

std::size_t UnitLength(std::wstring_view text, std::size_t at) {
    const wchar_t c = text[at];
    return c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size() ? 2 : 1;
}

std::string Encode(std::wstring_view text, UINT codePage) {
    std::string out;
    if (codePage == CP_UTF8) {
        const int n =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        out.resize(n > 0 ? n : 0);
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                                nullptr);
        return out;
    }
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = UnitLength(text, at);
        const std::wstring_view unit = text.substr(at, length);
        if (!EncodeCharacter(codePage, unit, out)) {
            const unsigned code = length == 2 ? 0x10000u + ((unit[0] - 0xD800u) << 10) + (unit[1] - 0xDC00u) : unit[0];
            out += "&#" + std::to_string(code) + ";";
        }
        at += length;
    }
    return out;
}

// A name goes into markup, where a character reference cannot stand.
void RequireEncodable(std::wstring_view name, UINT codePage) {
    std::string scratch;
    for (std::size_t at = 0; at < name.size(); at += UnitLength(name, at))
        if (codePage != CP_UTF8 && !EncodeCharacter(codePage, name.substr(at, UnitLength(name, at)), scratch))
            throw DispatchError{E_INVALIDARG, L"Serializer:The name " + std::wstring(name) +
                                                  L" cannot be written in the envelope's charset."};
}

void Check(WriteProblem problem) {
    switch (problem) {
    case WriteProblem::None:
        return;
    case WriteProblem::BadName:
        throw DispatchError{E_INVALIDARG, L"Serializer:Invalid XML name."};
    case WriteProblem::BadText:
        throw DispatchError{E_INVALIDARG, L"Serializer:Text holds a character XML cannot carry."};
    case WriteProblem::BadOrder:
        throw DispatchError{E_UNEXPECTED, L"Serializer:Call out of order."};
    }
}

class SoapSerializer final : public DispatchObject<SoapSerializer> {
public:
    SoapSerializer();

    void Init(DispatchCall &call) {
        IUnknown *object = call.Object(0);
        ComPtr<IStream> stream;
        if (!object || FAILED(object->QueryInterface(IID_IStream, stream.receive_void())))
            throw DispatchError{E_INVALIDARG, L"Serializer:Init needs a stream."};
        writer_.Reset();
        stream_ = stream;
    }

    void StartEnvelope(DispatchCall &call) {
        RequireStream();
        const std::wstring charset = call.TextOr(2, L"UTF-8");
        codePage_ = CodePageOf(charset.empty() ? L"UTF-8" : charset);
        Check(writer_.StartEnvelope(call.TextOr(0, L""), call.TextOr(1, L""), charset));
    }

    void StartBody(DispatchCall &call) { Check(writer_.StartBody(call.TextOr(0, L""))); }

    void StartElement(DispatchCall &call) {
        const std::wstring name = call.Text(0), prefix = call.TextOr(3, L"");
        RequireEncodable(name, codePage_);
        RequireEncodable(prefix, codePage_);
        Check(writer_.StartElement(name, call.TextOr(1, L""), call.TextOr(2, L""), prefix));
    }

    void WriteString(DispatchCall &call) { Check(writer_.WriteString(call.Text(0))); }
    void EndElement(DispatchCall &) { Check(writer_.EndElement()); }
    void EndBody(DispatchCall &) { Check(writer_.EndBody()); }

    void EndEnvelope(DispatchCall &) {
        RequireStream();
        Check(writer_.EndEnvelope());
        const std::string bytes = Encode(writer_.Text(), codePage_);
        const HRESULT hr = stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
        if (FAILED(hr)) throw DispatchError{hr, L"Serializer:The stream refused the envelope."};
    }

    void Reset(DispatchCall &) {
        writer_.Reset();
        stream_.reset();
    }

private:
    void RequireStream() const {
        if (!stream_) throw DispatchError{E_UNEXPECTED, L"Serializer:Init was not called."};
    }

    EnvelopeWriter writer_;
    ComPtr<IStream> stream_;
    UINT codePage_ = CP_UTF8;
};

constexpr WORD kMethod = DISPATCH_METHOD;
constexpr olekit::DispatchMember<SoapSerializer> kMembers[] = {
    {1, L"Init", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.Init(call); }},
    {2, L"StartEnvelope", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.StartEnvelope(call); }},
    {3, L"EndEnvelope", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.EndEnvelope(call); }},
    {4, L"StartBody", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.StartBody(call); }},
    {5, L"EndBody", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.EndBody(call); }},
    {6, L"StartElement", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.StartElement(call); }},
    {7, L"EndElement", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.EndElement(call); }},
    {8, L"WriteString", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.WriteString(call); }},
    {9, L"Reset", kMethod, [](SoapSerializer &s, DispatchCall &call) { s.Reset(call); }},
};

SoapSerializer::SoapSerializer()
    : DispatchObject(kSerializerInterface, olekit::DispatchTable<SoapSerializer>(kMembers)) {}

}  // namespace

HRESULT CreateSerializer(REFIID iid, void **out) {
    return olekit::HandOut(new (std::nothrow) SoapSerializer(), iid, out);
}

}  // namespace soapkit
