// Request header analysis (what the agent decides a request by) and rewriting
// (the header that goes to the server).
#pragma once

#include <string_view>

#include "routing_settings.h"

struct ClientRequest;

// Fills the connection state, body length, HTTP/1.1 and HEAD flags, secure flag
// (secure-port marker), SOAP flag, owner, browser kind, keep-alive wish, session
// slot and critical count. 1; -1 when the secure-port test finds no URL or host.
int Get_Http_Header_Info(std::string_view header, ClientRequest *request, const RoutingSettings &settings);

// Builds the converted header: origin-form request line (absolute form for a plain
// request through an outer proxy), "Connection" for
// "Proxy-Connection" (kept as it is through an outer proxy), no "Call-Back" line
// and, on a secure request, the cookies the agent holds for the server. A request
// that the bypass list matches keeps its header unchanged and loses its secure
// flag. Fields are known by their whole names (ignoring case): "Cookie2" or
// "Proxy-Connection-Extra" is another field and goes on as it came. Fills the connect and
// origin host and port. 1.
int MakeConvHeader(std::string_view header, ClientRequest *request, std::string_view proxyHost,
                   std::string_view proxyPort);

// The persistent flag, junk before a POST cut off, MakeConvHeader, then the host
// registrations. 0.
int Convert_Http_Header(ClientRequest *request, std::string_view proxyHost, std::string_view proxyPort);
