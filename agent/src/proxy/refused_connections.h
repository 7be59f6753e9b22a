// Connections refused at the connection cap, between their busy answer and their close.
// What the browser sent is read and dropped first, as with a header that is too long: a
// close with bytes unread is a reset, and a reset makes the browser's system drop the 503
// it has not read yet. Each is read until its browser closes, or a short bound passes, so
// a browser that sends nothing, or without end, is closed all the same. The listener waits
// on them beside its own socket and reads only what has arrived: none holds it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "server_link.h"

struct RefusalBounds {
    uint32_t milliseconds = 2000;  // from the refusal to the close, at the latest
    int64_t bytes = 64 * 1024;     // read and dropped, at most
    // Waiting at once, beside the listener's own socket in one wait of at most 64; a
    // newcomer takes the place of the one waiting longest.
    std::size_t connections = 32;
};

class RefusedConnections {
public:
    explicit RefusedConnections(RefusalBounds bounds = {}) : bounds_(bounds) {}

    // Takes a refused connection in at now (a millisecond tick, which may wrap): the one
    // that must close at once to make room for it, or kNoSocket.
    SocketHandle Add(SocketHandle s, uint32_t now);
    // Counts a read of n bytes from s (0: its browser closed; below 0: the read failed):
    // true when s is done with and has left the list, to be closed now.
    bool CountRead(SocketHandle s, int n);
    // The connections whose time is up at now, taken out of the list, to be closed.
    std::vector<SocketHandle> TakeExpired(uint32_t now);
    // Milliseconds from now until the first time is up; none when nothing waits.
    std::optional<uint32_t> NextExpiry(uint32_t now) const;
    // Every connection waiting, oldest first.
    std::vector<SocketHandle> Waiting() const;

private:
    struct Entry {
        SocketHandle socket;
        uint32_t since;  // the tick of its refusal
        int64_t read;    // bytes read and dropped
    };

    RefusalBounds bounds_;
    std::vector<Entry> entries_;  // in the order of their refusals
};
