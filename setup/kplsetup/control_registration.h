// Registration of the browser control through its own DllRegisterServer and
// DllUnregisterServer.
#pragma once

#include <string>

enum class ControlCall {
    Done,
    NotLoaded,  // the library cannot be loaded
    NoEntry,    // it does not export the function
    Failed,     // the function answered a failure code
};

// Loads the control library (its dependencies searched in its own folder first), calls
// the named entry and unloads it.
ControlCall CallControlEntry(const std::string &path, const char *entry);
