// One browser connection, from the accept to its end: the run settings read when its
// thread started, the browser's socket (held once, by its link), the server connection
// as a stack of links, what lets a kept server connection carry the next request, and
// the request now served.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "body_pace.h"
#include "client_request.h"
#include "run_mode.h"
#include "server_link.h"
#include "server_stack.h"
#include "socket_reader.h"

struct Connection {
    RunSettings run;
    std::unique_ptr<ServerLink> browser;
    SocketReader browserReader;  // reads browser
    ServerStack server;
    // Reuse of the server connection: the last answer let it stay, for keepWindow
    // seconds after lastAnswerTime.
    bool serverKept = false;
    int32_t keepWindow = 5;
    int64_t lastAnswerTime = 0;
    // The time a request header may take (HeaderTimeout), from its first byte; also the
    // grace of its body's pace.
    std::chrono::seconds headerTimeout{30};
    ClientRequest request;
    BodyPace bodyPace;  // of the request's body, from the end of its header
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

// What of a request went to its server; Refused: the body broke its chunk framing, or came
// below the floor of its pace, and the browser has the agent's answer.
enum class RequestSent { Nothing, Header, Whole, Refused };
// How a reused server connection met a request: bytes that begin "HTTP/", none at all
// (closed or failed), or bytes of something else (late bytes of an earlier answer).
enum class AnswerStart { Begins, Nothing, Stray };

// A request over a reused server connection that went without a byte of answer goes again
// over a new one when the server cannot have read it (none of its header went out) or its
// method may run twice (RFC 9110 9.2.2), and its body is at hand: held, or none of it sent.
// bodyHeld: the agent read the whole body ahead (an empty one included).
bool SendAgainAfterLoss(RequestSent sent, AnswerStart start, bool bodyHeld, bool mayRunTwice);
