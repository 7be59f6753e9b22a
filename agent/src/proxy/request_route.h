// The routing stage of the request loop: analyses the browser header and converts it
// for the next hop. The plain road sends every request straight to its server; outer
// proxies, auto-config, host registrations and the bypass list add their decisions here.
#pragma once

struct ClientRequest;

// true when the request can go on; false ends the connection without an answer.
bool RouteRequest(ClientRequest *request);
