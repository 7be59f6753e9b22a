// The library's process-wide state, grouped by lifetime, and its start-up: the settings
// (read at the first call into the library, not while the loader lock is held), the two
// stores, the SOAP objects and cookies kept between calls, and the agent window this
// library last registered with.
#pragma once

#include <windows.h>

#include "automation_win32.h"
#include "request_header.h"
#include "settings.h"
#include "stores.h"

namespace gondalet {

struct Stores {
    ParamStore params;
    ResultStore results;
};

// Kept from call to call while the URL stays the same and no call fails.
struct EngineObjects {
    AutoObject connector;
    AutoObject serializer;
    AutoObject reader;
    std::string lastUrl;
    KeptCookies cookies;
};

struct AgentLinkState {
    HWND rememberedWindow = nullptr;
};

const Settings &LibrarySettings();
Stores &LibraryStores();
EngineObjects &Engine();
AgentLinkState &AgentLink();

// Held for the whole of each URL call.
class CallLock {
public:
    CallLock();
    ~CallLock();
    CallLock(const CallLock &) = delete;
    CallLock &operator=(const CallLock &) = delete;
};

// DllMain: what may run under the loader lock.
void AttachLibrary(HINSTANCE module);
void DetachLibrary(bool processEnding);
// Every export first: reads the settings, writes the start-up log and registers with the
// agent, once per process.
void EnsureStarted();

void ClearParams();
// Empties the results and writes the dash line.
void ClearResults();

}  // namespace gondalet
