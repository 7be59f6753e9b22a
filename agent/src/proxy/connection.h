// One browser connection, from the accept to its end: the browser's socket (held once,
// by its link), the server connection as a stack of links, what lets a kept server
// connection carry the next request, and the request now served.
#pragma once

#include <ctime>
#include <memory>

#include "client_request.h"
#include "server_link.h"
#include "server_stack.h"
#include "socket_reader.h"

struct Connection {
    std::unique_ptr<ServerLink> browser;
    SocketReader browserReader;  // reads browser
    ServerStack server;
    // Reuse of the server connection: the last answer let it stay, for keepWindow
    // seconds after lastAnswerTime.
    bool serverKept = false;
    int32_t keepWindow = 5;
    std::time_t lastAnswerTime = 0;
    ClientRequest request;
};

// What a relayed answer leaves of the two connections.
struct KeepAliveDecision {
    bool keepServer = false;   // the server connection may carry the next request
    bool closeServer = false;  // the server connection ends at once (web-service mode)
    bool nextRequest = false;  // the browser connection carries another request
};

// After the answer of request was relayed whole, with the agent's keep-alive switch.
// HTTP/1.1 goes on while the exchange is persistent; HTTP/1.0 while the answer says
// keep-alive and the server connection stays. A direct plain request keeps its server
// connection when the answer says keep-alive (never for an unknown user agent); a
// secure one, or one through an outer proxy, when the server (or proxy) lets it stay.
KeepAliveDecision DecideKeepAlive(const ClientRequest &request, bool keepAliveSwitch, bool webServiceMode);
