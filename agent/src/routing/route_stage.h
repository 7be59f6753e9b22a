// The routing stage of the request loop: outer proxy, header analysis, auto-config,
// header rewrite with cookies and registrations, and the bypass list, in that order.
#pragma once

#include <atomic>

#include "routing_settings.h"

struct ClientRequest;

// true when the request can go on to its next hop; false ends the connection without
// an answer (no URL or host in the request line, unusable auto-config answer).
bool DecideRoute(ClientRequest *request, const RoutingSettings &settings);

// The same with the agent's settings of the moment (routing_runtime_win32.cpp).
bool RouteWithRules(ClientRequest *request);

// Filled by the parts that own them; unset means none. A changed record of saved
// settings takes the place of the one before while connection threads run; the one
// before stays alive for the threads still reading it.
extern std::atomic<const SavedBrowserSettings *> g_savedProxySettings;
extern AutoConfigLookup g_autoConfigLookup;
