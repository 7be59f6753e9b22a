// Request header analysis and conversion for a request that goes to its server in
// the plain: the fields the request loop decides by, and the origin-form header that
// goes to the server. The secure road, cookies, registrations and the bypass list
// add their steps around these.
#pragma once

#include <string_view>

struct ClientRequest;

// Fills the request's HTTP/1.1 flag, SOAP flag, body length, owner, browser kind and
// keep-alive wish from the header. 1.
int Get_Http_Header_Info(std::string_view header, ClientRequest *request);

// Builds the converted header from the browser header: origin-form request line,
// "Connection" for "Proxy-Connection" (kept as it is through an outer proxy), no
// "Call-Back" line. Fills connect and origin host and port (the outer proxy's as the
// connect pair when proxyHost is not empty). 1.
int MakeConvHeader(std::string_view header, ClientRequest *request, std::string_view proxyHost,
                   std::string_view proxyPort);
// The persistent flag for HTTP/1.1, then MakeConvHeader on the browser header. 0.
int Convert_Http_Header(ClientRequest *request, std::string_view proxyHost, std::string_view proxyPort);
