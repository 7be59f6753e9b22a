// The request's connection to its next hop (the server or an outer proxy): resolved
// through the address cache, connected with a time limit, and left non-blocking.
// A failure is answered to the browser with the agent's error answer.
#pragma once

#include <winsock2.h>

#include <string>
#include <vector>

#include "addr_cache.h"
#include "run_mode.h"
#include "server_link.h"
#include "server_stack.h"

struct ClientRequest;

// 0 with the server stack open on a socket link to the next hop, under its key
// "host:port"; -1 on failure (the browser has been answered). run sets the connect's
// time limit and the socket link's.
int ConnectTarget(const ClientRequest &request, ServerLink &browser, ServerStack *server, const RunSettings &run);
// 1 with a connected socket; -1 connect failure; -2 host not found and answered.
// The host's IPv4 addresses as the system's resolver gives them; none when it fails.
std::vector<Ipv4Address> SystemResolve(const std::string &host);
int ConnectServer(const ClientRequest &request, ServerLink &browser, SOCKET *out, const std::string &host,
                  const std::string &port, const RunSettings &run);
