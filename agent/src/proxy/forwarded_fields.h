// The fields of a request header that go on to the next hop. Fields that belong to one
// connection (Keep-Alive, TE, Upgrade and those a Connection or Proxy-Connection field
// names) stay behind, and the Host field is the one the request's absolute target names,
// however many the client sent (RFC 9112 3.2.2, RFC 9110 7.6.1).
#pragma once

#include <string>
#include <string_view>

// The field of this name never goes on, whatever Connection names. Names compare whole,
// ignoring ASCII case.
bool IsHopByHopField(std::string_view name, std::string_view connectionTokens);

// The Host value of a target's host and port: the port only when it is not 80.
std::string HostFieldValue(std::string_view host, std::string_view port);

// The header without the connection's own fields and with one Host field in place of the
// first one received (or right after the request line when none came). An empty host
// leaves the Host fields as they are.
std::string ForwardedHeader(std::string_view header, std::string_view host, std::string_view port);
