// One layer of a request's connection to its next hop. A browser connection stacks
// them per request, the way HTTP clients stack connection filters: a socket link at
// the bottom, a CONNECT tunnel through an outer proxy on it, and an SSL link on top for
// a secure request. Every layer offers the same small interface, so the relays read and
// write through the top one without asking what lies below.
#pragma once

#include <cstdint>
#include <span>

// A Winsock SOCKET, kept as an integer so the records stay platform-neutral.
using SocketHandle = std::uintptr_t;
constexpr SocketHandle kNoSocket = ~SocketHandle{0};

class ServerLink {
public:
    virtual ~ServerLink() = default;
    // Bytes received into out (1 to out.size()); 0 when the peer closed; -1 on a failure
    // or time-out. seconds is the wait the caller names; a link applies the agent's limits.
    virtual int Read(std::span<char> out, int seconds) = 0;
    // Sends every byte: true, or false on a failure. No bytes: nothing goes out, true.
    virtual bool Write(std::span<const char> data) = 0;
    // Ends what this link adds (an SSL session sends its close alert and goes); the links
    // below stay open.
    virtual void Close() = 0;
    // The socket under the whole stack.
    virtual SocketHandle Socket() const = 0;
};
