// How many connection threads may run at once. Each thread reserves its stack in the
// agent's address space (2 MB in the 32-bit program, of 2 GB in all), so past a bound a
// new thread would fail or starve the rest: connections beyond the cap are refused
// instead, and a connection whose thread cannot start is closed alone.
#pragma once

#include <atomic>
#include <cstdint>

// The cap when the configuration names none, or one below 1. The 32-bit program under
// Wine held 189 connections before a thread could not start (what else the process maps
// leaves far less than 2 GB for stacks), so the default stays below that.
inline constexpr int32_t kDefaultMaxConnections = 150;

// MaxConnections as configured, or kDefaultMaxConnections when below 1.
int32_t ConnectionThreadCap(int32_t configured);

class ConnectionGate {
public:
    // True and counted when a connection may have a thread under cap; false otherwise.
    bool TryEnter(int32_t cap);
    // A counted connection ended, or its thread could not be started.
    void Leave();
    int32_t running() const { return running_.load(); }

private:
    std::atomic<int32_t> running_{0};
};

// The answer for a connection refused at the cap: the agent is busy, try again.
inline constexpr char kBusyAnswer[] =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 1\r\nContent-Length: 0\r\n\r\n";
