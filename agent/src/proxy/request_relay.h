// Moves a request from the client to the server: the header block, the converted
// header and the body by its Content-Length.
#pragma once

#include <chrono>
#include <string>

#include "server_link.h"
#include "socket_reader.h"

struct BodyPace;
struct ClientRequest;

// A header longer than this ends the connection instead of growing without bound.
constexpr std::size_t kHeaderLimit = 256 * 1024;
// Read_Http_Header's result for a header that grew past kHeaderLimit.
constexpr int kHeaderTooLong = -2;
// Send_Data's result for a chunked body whose framing broke: nothing more goes to the
// server, and the browser is told.
constexpr int kBodyRefused = -2;

// Read_Http_Header's result for a client header that did not arrive whole within its deadline.
constexpr int kHeaderTimedOut = -3;
// The answer to a client whose header missed its deadline, before the connection closes.
inline constexpr char kRequestTimeoutAnswer[] =
    "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

// The time a client has for a whole request header: limit, counted from the header's first
// byte (Read_Http_Header starts it), on a kept connection too, where the wait for that byte
// is the idle wait of the read itself. It is looked at before each read of the socket, whose
// own wait stays as it is: a client that sends a byte now and then is cut off at its first
// read past the deadline, one that stops sending by that wait.
struct HeaderDeadline {
    using Clock = std::chrono::steady_clock;
    Clock::duration limit;
    Clock::time_point start{};
    bool started = false;
    Clock::time_point (*now)() = Clock::now;

    void StartNow() {
        start = now();
        started = true;
    }
    bool Passed() const { return started && now() - start >= limit; }
};

// Reads one header block through the reader: its length without the leading line
// ends (0 when the peer closed before a byte), -1, kHeaderTooLong, or kHeaderTimedOut when
// deadline (for a client's header; nullptr: none) passed first. A client (isClient 1) that
// closes before its header ended gives 0; a server's header ends with its close (a bare page).
int Read_Http_Header(std::string *header, SocketReader *reader, int isClient, int timeout,
                     HeaderDeadline *deadline = nullptr);
// The product code the secure road names to servers (KORVANPRODUCTNAME).
const char *ProductCode();
// Sends the converted header to the server: 1, or -1. A secure request's header carries
// the KORVANPRODUCTNAME line last.
int Send_Header(const ClientRequest &request, ServerLink &server);
// Relays the request body from the client's reader, by its length or chunk by chunk, at
// the client's pace: 1, -1, kBodyRefused, or kClientTooSlow (body_pace.h) with the rest of
// the body not sent. Bytes after the body stay in the reader for the next request.
int Send_Data(const ClientRequest &request, SocketReader *clientReader, BodyPace *pace, ServerLink &server);
