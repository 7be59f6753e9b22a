// The pace a client must keep while it sends a request body. Each read keeps its own wait;
// what a body is allowed in all is its time spent waiting for the client's bytes, summed
// over its reads, up to a grace plus one second for every kMinRate bytes received (the
// rule Apache's request-timeout module keeps for bodies). Only those waits count: the time
// spent handing the body on to a slow server never counts against the client.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "socket_reader.h"

struct BodyPace {
    using Clock = std::chrono::steady_clock;
    static constexpr int64_t kMinRate = 500;  // bytes a second, on average

    Clock::duration grace{};
    Clock::time_point (*now)() = Clock::now;
    Clock::duration waited{};  // in the client's reads so far
    int64_t received = 0;      // bytes those reads brought

    // The client has used up its time: its waits reached the grace and what its bytes earned.
    bool Spent() const {
        using std::chrono::duration_cast, std::chrono::milliseconds;
        // In milliseconds, which hold what petabytes earn.
        const milliseconds earned(received * 1000 / kMinRate);
        return duration_cast<milliseconds>(waited) >= duration_cast<milliseconds>(grace) + earned;
    }
};

// The result of a paced read whose client had used up its time: no read was made.
constexpr int kClientTooSlow = -4;

// FillReader for a client's body under pace: bytes already held need no read; otherwise
// kClientTooSlow once the pace is spent, else the read's result, its wait and bytes counted.
int FillPaced(SocketReader *reader, int seconds, BodyPace *pace);
// SockReadBuffered through FillPaced.
int ReadPaced(SocketReader *reader, std::span<char> out, int seconds, BodyPace *pace);
