// Reads and writes of a request's server side: over its SSL connection for a secure
// request (once the tunnel, if any, is open), else on the plain socket. Decrypted
// bytes go through the server reader's buffer, so header and body reads share them.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "socket_reader.h"

struct ClientRequest;

// Encrypted bytes received from and sent to servers; the session dialogs show and
// clear them.
extern std::atomic<int64_t> g_sslBytesReceived;
extern std::atomic<int64_t> g_sslBytesSent;

// The reader is the request's server reader and the request talks SSL on it.
bool ReadsOverSsl(const ClientRequest &request, const SocketReader *reader);
// As FillReader: bytes held, 0 when the server closed (close_notify on SSL), -1 on failure.
int FillServerReader(ClientRequest *request, SocketReader *reader, int seconds);
// As SockReadBuffered over FillServerReader.
int ReadServerBuffered(ClientRequest *request, SocketReader *reader, std::span<char> out, int seconds);
// Sends every byte through the request's SSL connection: 0, or the library's code
// (-1 without a connection).
int SslWriteAll(ClientRequest *request, const char *data, int length);
// Sends the request's close alert and destroys its SSL connection, if it has one.
void CloseSslConnection(ClientRequest *request);
