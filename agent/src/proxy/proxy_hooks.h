// Seams between the plain road and the parts of the agent written beside it: the
// program shell, the secure slots and the tests fill them before the listener starts.
// Each hook may stay empty; the plain road then does without it.
#pragma once

#include <vector>
#include <string>

#include "addr_cache.h"

struct ProxyHooks {
    // Runs on the listener thread when no connection came for IdleTime minutes
    // (the secure slots' idle reaper).
    void (*idleReaper)() = nullptr;
    // A connection thread starts, and a connection ends (the tray icon follows them).
    void (*connectionStarted)() = nullptr;
    void (*connectionEnded)() = nullptr;
    // Resolves a host name to its IPv4 addresses; empty when it cannot. Unset: the
    // system resolver.
    std::vector<Ipv4Address> (*resolveHost)(const std::string& host) = nullptr;
    // The listener has bound its port (the secure slots' last release time starts).
    void (*listenerBound)() = nullptr;
    // The proxy port could not be bound: tells the user. Starts as ShowPortBindFailure.
    void (*portBindFailed)(const char* address, unsigned port) = nullptr;
};

extern ProxyHooks g_proxyHooks;

// A message box that names the port and says that another program holds it.
void ShowPortBindFailure(const char* address, unsigned port);
