// Seams between the plain road and the parts of the agent written beside it: the
// program shell, the secure slots and the tests fill them before the listener starts.
// Each hook may stay empty; the plain road then does without it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "addr_cache.h"
#include "run_mode.h"
#include "server_link.h"

struct ClientRequest;
struct ConnectionRecord;

struct ProxyHooks {
    // Runs on the listener thread when no connection came for IdleTime minutes
    // (the secure slots' idle reaper).
    void (*idleReaper)() = nullptr;
    // A connection thread starts, and a connection ends (the tray icon follows them).
    void (*connectionStarted)() = nullptr;
    void (*connectionEnded)() = nullptr;
    // Resolves a host name to its IPv4 addresses; empty when it cannot. Unset: the
    // system resolver.
    std::vector<Ipv4Address> (*resolveHost)(const std::string &host) = nullptr;
    // The listener has bound its port (the secure slots' last release time starts).
    void (*listenerBound)() = nullptr;
    // Asked after each wait of the listener: true ends it, its port closed. Unset: the
    // listener runs for as long as the program (a test's listener ends with its test).
    bool (*stopListening)() = nullptr;
    // Starts the thread of an accepted connection, which runs session_proc with the record
    // and owns it: true when it runs. Unset: a thread of the listener's own.
    bool (*startConnection)(ConnectionRecord *record) = nullptr;
    // Wraps the server link of a secure request (its socket, or the tunnel through the
    // outer proxy) in an SSL link: the new top link, or nullptr when the connection ends
    // (the browser answered where there is something to say); run holds the
    // connection's run settings. Unset: secure requests end unanswered.
    std::unique_ptr<ServerLink> (*wrapSecure)(ServerLink &below, ClientRequest *request, ServerLink &browser,
                                              const RunSettings &run) = nullptr;
    // Draws and stores the next critical count of a secure slot; -1 when none.
    int32_t (*issueCriticalCount)(int32_t slot) = nullptr;
};

extern ProxyHooks g_proxyHooks;
