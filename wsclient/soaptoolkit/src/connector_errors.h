// The connector's failures as automation errors: an HRESULT and a description that names
// it ("... HRESULT=0x800A1527"), which callers match on.
#pragma once

#include <windows.h>

#include <string>

namespace soapkit {

enum class ConnectorFailure {
    Refused,       // the server or proxy could not be reached or refused the connection
    MalformedUrl,  // the end point is not an http URL (or the proxy text is not host:port)
    Network,       // the connection broke, or the answer was not HTTP
    Timeout,       // no connection or no whole answer within the time-outs
    HttpStatus,    // the server answered with a status of 300 or more
    NotConnected,  // a message was sent before Connect, or without an end point
};

HRESULT FailureCode(ConnectorFailure failure);
// "Connector:<what happened>. HRESULT=0x........"; detail is added after what happened.
std::wstring FailureDescription(ConnectorFailure failure, const std::wstring &detail = L"");
// Throws the failure as an olekit::DispatchError.
[[noreturn]] void ThrowFailure(ConnectorFailure failure, const std::wstring &detail = L"");

}  // namespace soapkit
