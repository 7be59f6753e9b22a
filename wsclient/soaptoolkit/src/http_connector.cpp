// The HTTP connector: named properties ("EndPointURL", "SoapAction", "ProxyServer",
// "ConnectTimeout", "Timeout", "RequestHTTPHeader", and "ResponseHTTPHeader" to read),
// Connect, BeginMessage, the input stream the serializer writes, EndMessage (the POST and
// its answer) and the output stream the reader loads.
#include <objbase.h>

#include <algorithm>
#include <new>
#include <string>

#include "connector_errors.h"
#include "dispatch_object.h"
#include "stream_bytes_win32.h"
#include "http_exchange_win32.h"
#include "http_message.h"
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

enum class Property { EndPointUrl, SoapAction, ProxyServer, ConnectTimeout, Timeout, RequestHeader, ResponseHeader };

struct PropertyName {
    const wchar_t *name;
    Property property;
};

constexpr PropertyName kProperties[] = {
    {L"EndPointURL", Property::EndPointUrl},
    {L"SoapAction", Property::SoapAction},
    {L"ProxyServer", Property::ProxyServer},
    {L"ConnectTimeout", Property::ConnectTimeout},
    {L"Timeout", Property::Timeout},
    {L"RequestHTTPHeader", Property::RequestHeader},
    {L"ResponseHTTPHeader", Property::ResponseHeader},
};

Property FindProperty(const std::wstring &name) {
    for (const auto &entry : kProperties)
        if (lstrcmpiW(entry.name, name.c_str()) == 0) return entry.property;
    throw DispatchError{E_INVALIDARG, L"Connector:Unknown property " + name + L"."};
}

ComPtr<IStream> NewStream() {
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.receive()))) throw DispatchError{E_OUTOFMEMORY, L""};
    return stream;
}

class HttpConnector final : public DispatchObject<HttpConnector> {
public:
    HttpConnector();

    void GetOrPutProperty(DispatchCall &call) {
        const Property property = FindProperty(call.Text(0));
        if (!call.IsPut()) return GetProperty(property, call);
        if (property == Property::ResponseHeader)
            throw DispatchError{E_INVALIDARG, L"Connector:ResponseHTTPHeader cannot be set."};
        VARIANT value;
        VariantInit(&value);
        const bool number = property == Property::ConnectTimeout || property == Property::Timeout;
        if (FAILED(VariantChangeType(&value, const_cast<VARIANT *>(&call.PutValue()), 0, number ? VT_I4 : VT_BSTR)))
            throw olekit::DispatchArgumentError{DISP_E_TYPEMISMATCH, 0};
        if (number) {
            (property == Property::Timeout ? timeoutMs_ : connectTimeoutMs_) =
                static_cast<unsigned>(std::max<LONG>(V_I4(&value), 0));
        } else {
            const std::string text = olekit::AnsiFromBstr(V_BSTR(&value));
            switch (property) {
            case Property::EndPointUrl:
                endPoint_ = text;
                break;
            case Property::SoapAction:
                soapAction_ = text;
                break;
            case Property::ProxyServer:
                proxy_ = text;
                break;
            case Property::RequestHeader:
                requestHeader_ = text;
                break;
            default:
                break;
            }
        }
        VariantClear(&value);
    }

    void Connect(DispatchCall &) {
        connected_ = false;
        if (!ParseHttpUrl(endPoint_)) ThrowFailure(ConnectorFailure::MalformedUrl, olekit::WideFromAnsi(endPoint_));
        if (!proxy_.empty() && !ParseProxyAddress(proxy_))
            ThrowFailure(ConnectorFailure::MalformedUrl, olekit::WideFromAnsi(proxy_));
        connected_ = true;
    }

    void BeginMessage(DispatchCall &) {
        if (!connected_) ThrowFailure(ConnectorFailure::NotConnected);
        input_ = NewStream();
        output_.reset();
        responseHeader_.clear();
    }

    void EndMessage(DispatchCall &);

    void Reset(DispatchCall &) {
        input_.reset();
        output_.reset();
        responseHeader_.clear();
    }

    void InputStream(DispatchCall &call) {
        if (!input_) ThrowFailure(ConnectorFailure::NotConnected);
        call.ReturnUnknown(ComPtr<IStream>(input_).release());
    }

    void OutputStream(DispatchCall &call) {
        if (!output_) throw DispatchError{E_UNEXPECTED, L"Connector:No answer has been received."};
        call.ReturnUnknown(ComPtr<IStream>(output_).release());
    }

private:
    void GetProperty(Property property, DispatchCall &call) const {
        switch (property) {
        case Property::EndPointUrl:
            return call.ReturnText(olekit::WideFromAnsi(endPoint_));
        case Property::SoapAction:
            return call.ReturnText(olekit::WideFromAnsi(soapAction_));
        case Property::ProxyServer:
            return call.ReturnText(olekit::WideFromAnsi(proxy_));
        case Property::ConnectTimeout:
            return call.ReturnLong(static_cast<long>(connectTimeoutMs_));
        case Property::Timeout:
            return call.ReturnLong(static_cast<long>(timeoutMs_));
        case Property::RequestHeader:
            return call.ReturnText(olekit::WideFromAnsi(requestHeader_));
        case Property::ResponseHeader:
            return call.ReturnText(olekit::WideFromAnsi(responseHeader_));
        }
    }

    std::string endPoint_, soapAction_, proxy_, requestHeader_, responseHeader_;
    unsigned connectTimeoutMs_ = 30000, timeoutMs_ = 30000;
    bool connected_ = false;
    ComPtr<IStream> input_, output_;
};

constexpr WORD kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;
constexpr WORD kMethod = DISPATCH_METHOD;
constexpr olekit::DispatchMember<HttpConnector> kMembers[] = {
    {1, L"Property", kGetPut, [](HttpConnector &c, DispatchCall &call) { c.GetOrPutProperty(call); }},
    {2, L"Connect", kMethod, [](HttpConnector &c, DispatchCall &call) { c.Connect(call); }},
    {3, L"BeginMessage", kMethod, [](HttpConnector &c, DispatchCall &call) { c.BeginMessage(call); }},
    {4, L"EndMessage", kMethod, [](HttpConnector &c, DispatchCall &call) { c.EndMessage(call); }},
    {5, L"Reset", kMethod, [](HttpConnector &c, DispatchCall &call) { c.Reset(call); }},
    {6, L"InputStream", DISPATCH_PROPERTYGET, [](HttpConnector &c, DispatchCall &call) { c.InputStream(call); }},
    {7, L"OutputStream", DISPATCH_PROPERTYGET, [](HttpConnector &c, DispatchCall &call) { c.OutputStream(call); }},
};

HttpConnector::HttpConnector() : DispatchObject(kConnectorInterface, olekit::DispatchTable<HttpConnector>(kMembers)) {}

void HttpConnector::EndMessage(DispatchCall &) {
    if (!connected_ || !input_) ThrowFailure(ConnectorFailure::NotConnected);
    const std::string body = StreamBytes(input_.get());
    PostRequest request;
    request.url = endPoint_;
    request.target = *ParseHttpUrl(endPoint_);
    request.soapAction = soapAction_;
    request.charset = XmlDeclaredCharset(body);
    request.extraHeaderText = requestHeader_;
    std::string host = request.target.host;
    std::uint16_t port = request.target.port;
    if (const auto proxy = ParseProxyAddress(proxy_); !proxy_.empty() && proxy) {
        request.viaProxy = true;
        host = proxy->host;
        port = proxy->port;
    }
    const ExchangeOutcome outcome =
        HttpExchange(host, port, BuildPostHead(request, body.size()) + body, connectTimeoutMs_, timeoutMs_);
    input_.reset();
    if (outcome.failure) ThrowFailure(*outcome.failure, olekit::WideFromAnsi(host + ":" + std::to_string(port)));

    responseHeader_ = outcome.answer.head;
    output_ = NewStream();
    const std::string &answerBody = outcome.answer.body;
    if (!answerBody.empty() &&
        FAILED(output_->Write(answerBody.data(), static_cast<ULONG>(answerBody.size()), nullptr)))
        throw DispatchError{E_OUTOFMEMORY, L""};
    LARGE_INTEGER zero{};
    output_->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (outcome.answer.status >= 300)
        ThrowFailure(ConnectorFailure::HttpStatus, L"HTTP status " + std::to_wstring(outcome.answer.status));
}

}  // namespace

HRESULT CreateHttpConnector(REFIID iid, void **out) {
    return olekit::HandOut(new (std::nothrow) HttpConnector(), iid, out);
}

}  // namespace soapkit
