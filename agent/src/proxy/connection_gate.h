// How many connection threads may run at once. Each thread reserves its stack in the
// agent's address space (2 MB in the 32-bit program, of 2 GB in all), so past a bound a
// new thread would fail or starve the rest: connections beyond the cap are refused
// instead, and a connection whose thread cannot start is closed alone.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// The cap when the configuration names none, or one below 1. The 32-bit program under
// Wine held 189 connections before a thread could not start (what else the process maps
// leaves far less than 2 GB for stacks), so the default stays below that.
inline constexpr int32_t kDefaultMaxConnections = 150;

// MaxConnections as configured, or kDefaultMaxConnections when below 1.
int32_t ConnectionThreadCap(int32_t configured);

class GatePlace;

class ConnectionGate {
public:
    // A counted place when a connection may have a thread under cap; an empty one otherwise.
    GatePlace TryEnter(int32_t cap);
    int32_t running() const { return running_.load(); }

private:
    friend class GatePlace;
    std::atomic<int32_t> running_{0};
};

// One connection's place under the cap, given back when released or destroyed: whoever
// holds it decides when the next connection may take it.
class GatePlace {
public:
    GatePlace() = default;
    GatePlace(GatePlace &&other) noexcept : gate_(std::exchange(other.gate_, nullptr)) {}
    GatePlace &operator=(GatePlace &&other) noexcept {
        if (this != &other) {
            Release();
            gate_ = std::exchange(other.gate_, nullptr);
        }
        return *this;
    }
    ~GatePlace() { Release(); }

    explicit operator bool() const { return gate_ != nullptr; }
    void Release() {
        if (gate_) std::exchange(gate_, nullptr)->running_.fetch_sub(1);
    }

private:
    friend class ConnectionGate;
    explicit GatePlace(ConnectionGate *gate) : gate_(gate) {}
    ConnectionGate *gate_ = nullptr;
};

// The answer for a connection refused at the cap: the agent is busy, try again.
inline constexpr char kBusyAnswer[] =
    "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nRetry-After: 1\r\nContent-Length: 0\r\n\r\n";
