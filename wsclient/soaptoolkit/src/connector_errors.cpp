#include "connector_errors.h"

#include <cstdio>

#include "olekit/dispatch.h"

namespace soapkit {
namespace {

struct FailureText {
    ConnectorFailure failure;
    HRESULT code;
    const wchar_t *text;
};

constexpr FailureText kFailures[] = {
    {ConnectorFailure::Refused, static_cast<HRESULT>(0x800A151E), L"Connection refused or server not found"},
    {ConnectorFailure::MalformedUrl, static_cast<HRESULT>(0x800A151C), L"Malformed or unsupported URL"},
    {ConnectorFailure::Network, static_cast<HRESULT>(0x800A1521), L"Network failure while exchanging the message"},
    {ConnectorFailure::Timeout, static_cast<HRESULT>(0x800A1527), L"Connection time out"},
    {ConnectorFailure::HttpStatus, static_cast<HRESULT>(0x800A1529), L"The server answered with an error status"},
    {ConnectorFailure::NotConnected, static_cast<HRESULT>(0x800A1518), L"The connector is not connected"},
};

const FailureText &Find(ConnectorFailure failure) {
    for (const auto &entry : kFailures)
        if (entry.failure == failure) return entry;
    return kFailures[2];
}

}  // namespace

HRESULT FailureCode(ConnectorFailure failure) {
    return Find(failure).code;
}

std::wstring FailureDescription(ConnectorFailure failure, const std::wstring &detail) {
    const FailureText &entry = Find(failure);
    wchar_t code[16];
    std::swprintf(code, 16, L"0x%08lX", static_cast<unsigned long>(entry.code));
    std::wstring text = L"Connector:";
    text += entry.text;
    if (!detail.empty()) text += L" (" + detail + L")";
    text += L". HRESULT=";
    text += code;
    return text;
}

void ThrowFailure(ConnectorFailure failure, const std::wstring &detail) {
    throw olekit::DispatchError{FailureCode(failure), FailureDescription(failure, detail)};
}

}  // namespace soapkit
