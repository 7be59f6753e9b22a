// The routing decisions of one request: the secure-port marker, the outer proxy
// from the saved browser settings, the auto-config answer and the bypass list.
#pragma once

#include <string>
#include <string_view>

#include "routing_settings.h"

struct ClientRequest;

// Sets the secure flag when the URL's host part contains ":" followed by sslPort.
// 0; -1 when the line has no URL or the URL no host part.
int MarkSecureRequest(std::string_view requestLine, ClientRequest *request, std::string_view sslPort);

// The outer proxy of the browser's saved settings for this request's browser kind
// and connection: 1 with host and port, or 0.
int Is_OutProxyUse(const ClientRequest &request, const SavedBrowserSettings &saved, std::string *host,
                   std::string *port);

// What an auto-config answer asks for.
enum class AutoConfigRoute { Direct, Proxy, Unusable };
// Reads an auto-config answer: Direct for DIRECT (or a last entry DIRECT), Proxy with
// the host and port of the text after the last blank, Unusable for an answer shorter
// than 15 characters or a last entry without host and port.
AutoConfigRoute ParseAutoConfigAnswer(std::string_view answer, std::string *host, std::string *port);

// Asks the auto-config lookup for the request URL and connect host: 2 (DIRECT),
// 0 (use host and port), -1 (unusable or no answer).
int ConsultAutoConfig(const ClientRequest &request, AutoConfigLookup lookup, std::string *host, std::string *port);

// A request that matched the bypass list goes in the plain to its site's web host.
void ApplyEncryptBypass(ClientRequest *request);
