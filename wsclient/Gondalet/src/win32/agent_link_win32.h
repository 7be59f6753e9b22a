// The library's side of the agent: starting and registering with it, signing off, the
// certificate-dialog close request, the raw text sender and the remote proxy's test.
#pragma once

#include <string>

namespace gondalet {

// 1, or -1 when the agent had to be started and could not be.
int ProxyStart();
void ProxyStop();
// ProxyStop at unload (its warning text differs).
void ProxyStopAtExit();
// Asks the agent to end its certificate-selection dialog; 0.
int CloseLogUI();
// The text to host:port over a new connection: 0 when sent, negative when not.
int SocketCom(const std::string &host, int port, const std::string &text);
// One connection attempt to a proxy: 0 or -1, logged.
int TestProxyConnection(const std::string &host, int port);

}  // namespace gondalet
