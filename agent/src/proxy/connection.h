// One browser connection, from the accept to its end: the browser's socket (held once,
// by its link), the server connection as a stack of links, and the request now served.
#pragma once

#include <memory>

#include "client_request.h"
#include "server_link.h"
#include "server_stack.h"
#include "socket_reader.h"

struct Connection {
    std::unique_ptr<ServerLink> browser;
    SocketReader browserReader;  // reads browser
    ServerStack server;
    bool serverKept = false;  // the last answer let the server connection stay open
    ClientRequest request;
};
