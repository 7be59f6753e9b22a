// What a browser's request must satisfy before the agent sends it anywhere: a host
// it can name to a resolver, and one unambiguous end of its body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Longest host name the host fields hold.
constexpr std::size_t kHostLimit = 127;
// A host name or address that is not empty, fits the host fields and holds no
// blank, control byte or DEL (a resolver would cut the name at a NUL).
bool IsUsableHost(std::string_view host);

// How the request body ends, read with whole field names as a server that follows the
// standard reads it. Refused: Content-Length together with Transfer-Encoding, Content-Length
// values that differ or are no decimal number, or a transfer coding that does not end with
// "chunked"; an origin that reads the other framing would take part of the body for a
// request of its own.
struct RequestFraming {
    enum class Kind { NoBody, Length, Chunked, Refused };
    Kind kind = Kind::NoBody;
    int64_t length = -1;  // Length: the Content-Length
};
RequestFraming DecideRequestFraming(std::string_view header);

// The request asks, with "Expect: 100-continue", to hear from the server before it sends
// its body.
bool ExpectsContinue(std::string_view header);
