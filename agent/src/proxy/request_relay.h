// Moves a request from the client to the server: the header block, the converted
// header and the body by its Content-Length.
#pragma once

#include <string>

#include "server_link.h"
#include "socket_reader.h"

struct ClientRequest;

// A header longer than this ends the connection instead of growing without bound.
constexpr std::size_t kHeaderLimit = 256 * 1024;
// Read_Http_Header's result for a header that grew past kHeaderLimit.
constexpr int kHeaderTooLong = -2;
// Send_Data's result for a chunked body whose framing broke: nothing more goes to the
// server, and the browser is told.
constexpr int kBodyRefused = -2;

// Reads one header block through the reader: its length without the leading line
// ends (0 when the peer closed before a byte), -1, or kHeaderTooLong. A client (isClient 1) that closes
// before its header ended gives 0; a server's header ends with its close (a bare page).
int Read_Http_Header(std::string *header, SocketReader *reader, int isClient, int timeout);
// The product code the secure road names to servers (KORVANPRODUCTNAME).
const char *ProductCode();
// Sends the converted header to the server: 1, or -1. A secure request's header carries
// the KORVANPRODUCTNAME line last.
int Send_Header(const ClientRequest &request, ServerLink &server);
// Relays the request body from the client's reader, by its length or chunk by chunk:
// 1, -1, or kBodyRefused. Bytes after the body stay in the reader for the next request.
int Send_Data(const ClientRequest &request, SocketReader *clientReader, ServerLink &server);
