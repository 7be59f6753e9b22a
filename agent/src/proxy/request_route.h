// The routing stage of the request loop: analyses the browser header and converts it
// for the next hop. The plain road sends every request straight to its server; outer
// proxies, auto-config, host registrations and the bypass list add their decisions here.
#pragma once

struct ClientRequest;

// 1 when the request can go on; -1 ends the connection without an answer.
int RouteRequest(ClientRequest *request);
