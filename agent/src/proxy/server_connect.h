// The request's connection to its next hop (the server or an outer proxy): resolved
// through the address cache, connected with a time limit, and left non-blocking.
// A failure is answered to the browser with the agent's error answer.
#pragma once

#include <winsock2.h>

#include <string>

struct ClientRequest;

// 0 with the server reader on the new socket and the key "host:port"; -1 on failure
// (the browser has been answered).
int ConnectTarget(ClientRequest *request);
// 1 with a connected socket; -1 connect failure; -2 host not found and answered.
int ConnectServer(ClientRequest *request, SOCKET *out, const std::string &host, const std::string &port);
// Sends the error answer in the form the request's SOAP flag selects: 1 when sent whole.
int SendErrorAnswer(ClientRequest *request, int code, const std::string &text);
