// The stand-in servers' process: one class per process, created once, gone with its object.
#pragma once

#include <string>

namespace hexmire::stand_in {

enum class ServerKind { Uac, Csp };

// Registers the class object and serves calls until the object is released; 0 on a clean end.
int ServeUntilReleased(ServerKind kind, const std::string &folder);

}  // namespace hexmire::stand_in
