// The reader: Load parses an answer (a stream) with the XML document model; the envelope,
// its body, the first element inside the body and the fault with its code and string
// come back as document nodes, or as empty object references when absent.
#include <objbase.h>
#include <msxml2.h>

#include <new>

#include "charsets_win32.h"
#include "dispatch_object.h"
#include "stream_bytes_win32.h"
#include "olekit/class_factory.h"
#include "olekit/com_ptr.h"
#include "olekit/text.h"
#include "toolkit_ids.h"
#include "xml_text.h"

namespace soapkit {
namespace {

using olekit::ComPtr;
using olekit::DispatchCall;
using olekit::DispatchError;

// The XML document model 3.0's document class.
constexpr CLSID kDomDocument30 = {0xF5078F32, 0xC551, 0x11D3, {0x89, 0xB9, 0x00, 0x00, 0xF8, 0x1F, 0xE2, 0x21}};

bool HasBaseName(IXMLDOMNode *node, const wchar_t *name) {
    BSTR base = nullptr;
    const bool same = SUCCEEDED(node->get_baseName(&base)) && base && lstrcmpW(base, name) == 0;
    SysFreeString(base);
    return same;
}

// The first element child of parent (with the local name, when one is given).
ComPtr<IXMLDOMNode> ChildElement(IXMLDOMNode *parent, const wchar_t *name) {
    if (!parent) return nullptr;
    ComPtr<IXMLDOMNode> child;
    parent->get_firstChild(child.receive());
    while (child) {
        DOMNodeType type = NODE_INVALID;
        child->get_nodeType(&type);
        if (type == NODE_ELEMENT && (!name || HasBaseName(child.get(), name))) return child;
        ComPtr<IXMLDOMNode> next;
        child->get_nextSibling(next.receive());
        child = next;
    }
    return nullptr;
}

std::wstring Decoded(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(length > 0 ? length : 0, L'\0');
    if (length > 0) MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), length);
    return text;
}

void ReturnNode(DispatchCall &call, const ComPtr<IXMLDOMNode> &node) {
    ComPtr<IDispatch> object;
    if (node) node->QueryInterface(IID_IDispatch, object.receive_void());
    call.ReturnObject(object.release());
}

class SoapReader final : public DispatchObject<SoapReader> {
public:
    SoapReader();

    void Load(DispatchCall &call) {
        document_.reset();
        envelope_.reset();
        body_.reset();
        ComPtr<IStream> stream;
        IUnknown *object = call.Object(0);
        if (!object || FAILED(object->QueryInterface(IID_IStream, stream.receive_void())))
            throw DispatchError{E_INVALIDARG, L"Reader:Load needs a stream."};
        // The document model is given text: the bytes are decoded here in the charset their
        // declaration names, which it might not know itself.
        const std::string bytes = StreamBytes(stream.get());
        const UINT codePage = CodePageOfCharset(olekit::WideFromAnsi(XmlDeclaredCharset(bytes)));
        const std::size_t start = XmlDeclarationLength(bytes);
        if (!codePage) return call.ReturnBool(false);
        olekit::Bstr text(Decoded(std::string_view(bytes).substr(start), codePage));

        ComPtr<IXMLDOMDocument> document;
        HRESULT hr = CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                      document.receive_void());
        if (FAILED(hr)) throw DispatchError{hr, L"Reader:The XML document model is not available."};
        document->put_async(VARIANT_FALSE);
        VARIANT_BOOL loaded = VARIANT_FALSE;
        hr = document->loadXML(text.get(), &loaded);
        ComPtr<IXMLDOMElement> root;
        if (FAILED(hr) || loaded != VARIANT_TRUE || FAILED(document->get_documentElement(root.receive())) || !root)
            return call.ReturnBool(false);
        ComPtr<IXMLDOMNode> envelope = root.As<IXMLDOMNode>(IID_IXMLDOMNode);
        if (!envelope || !HasBaseName(envelope.get(), L"Envelope")) return call.ReturnBool(false);
        ComPtr<IXMLDOMNode> body = ChildElement(envelope.get(), L"Body");
        if (!body) return call.ReturnBool(false);
        document_ = document;
        envelope_ = envelope;
        body_ = body;
        call.ReturnBool(true);
    }

    void Dom(DispatchCall &call) { ReturnNode(call, document_ ? document_.As<IXMLDOMNode>(IID_IXMLDOMNode) : nullptr); }
    void Envelope(DispatchCall &call) { ReturnNode(call, envelope_); }
    void Body(DispatchCall &call) { ReturnNode(call, body_); }
    void RpcStruct(DispatchCall &call) { ReturnNode(call, ChildElement(body_.get(), nullptr)); }
    void Fault(DispatchCall &call) { ReturnNode(call, FaultNode()); }
    void FaultCode(DispatchCall &call) { ReturnNode(call, ChildElement(FaultNode().get(), L"faultcode")); }
    void FaultString(DispatchCall &call) { ReturnNode(call, ChildElement(FaultNode().get(), L"faultstring")); }

private:
    ComPtr<IXMLDOMNode> FaultNode() const { return ChildElement(body_.get(), L"Fault"); }

    ComPtr<IXMLDOMDocument> document_;
    ComPtr<IXMLDOMNode> envelope_, body_;
};

constexpr WORD kGet = DISPATCH_PROPERTYGET;
constexpr olekit::DispatchMember<SoapReader> kMembers[] = {
    {1, L"Load", DISPATCH_METHOD, [](SoapReader &r, DispatchCall &call) { r.Load(call); }},
    {2, L"Dom", kGet, [](SoapReader &r, DispatchCall &call) { r.Dom(call); }},
    {3, L"Envelope", kGet, [](SoapReader &r, DispatchCall &call) { r.Envelope(call); }},
    {4, L"Body", kGet, [](SoapReader &r, DispatchCall &call) { r.Body(call); }},
    {5, L"RpcStruct", kGet, [](SoapReader &r, DispatchCall &call) { r.RpcStruct(call); }},
    {6, L"Fault", kGet, [](SoapReader &r, DispatchCall &call) { r.Fault(call); }},
    {7, L"FaultCode", kGet, [](SoapReader &r, DispatchCall &call) { r.FaultCode(call); }},
    {8, L"FaultString", kGet, [](SoapReader &r, DispatchCall &call) { r.FaultString(call); }},
};

SoapReader::SoapReader() : DispatchObject(kReaderInterface, olekit::DispatchTable<SoapReader>(kMembers)) {}

}  // namespace

HRESULT CreateReader(REFIID iid, void **out) {
    return olekit::HandOut(new (std::nothrow) SoapReader(), iid, out);
}

}  // namespace soapkit
