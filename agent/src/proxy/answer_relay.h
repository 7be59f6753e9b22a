// Carries the server's answer back to the client: the rewritten header, then the
// body by its length, until the server closes, or chunk by chunk.
#pragma once

#include <cstdint>

#include "server_link.h"
#include "socket_reader.h"

struct ClientRequest;

// The answer's Content-Length (0 or more), or a code of AnswerHeaderResult. Interim
// answers stay with the agent, except the 100 (Continue) a request waits for before its
// body (expectContinue, cleared once it went); an answer without one body length
// (kAnswerRefused) goes nowhere.
int64_t Read_Header_From_Server(ServerLink &client, ClientRequest *request, SocketReader *serverReader);
// 1 when the body was relayed whole; 0 when there is none to relay; -1 on a failure,
// a body cut short by the server included.
int Read_Data_From_Server(ServerLink &client, int64_t length, ClientRequest *request, SocketReader *serverReader);
// Relays a chunked body up to the empty line after its trailer, each size or trailer line
// once it has ended well: 1, or -1 (a line refused goes nowhere).
int Read_Chunked_Data(ServerLink &client, ClientRequest *request, SocketReader *serverReader);
