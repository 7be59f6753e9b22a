// Carries a message to the Pelorin agent: a window message to its window, or, when the
// sender runs under Internet Explorer's protected mode and cannot reach that window, the
// same message as text over a fresh TCP connection to the agent's control channel.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace agentlink {

struct MessengerOptions {
    std::string controlHost = "127.0.0.1";  // dotted IPv4 address of the control channel
    // Told of each socket failure ("Connect error!" and the like).
    std::function<void(const std::string &)> socketError;
};

// The agent's window (class and title "Pelorin"), or nullptr.
HWND FindAgentWindow();

// The Program Files folder (the agent's rule); no trailing backslash.
std::string ProgramFilesFolder();

// Sends message (the arguments shaped per message number; numbers the agent does not take
// are dropped). A missing window is looked for once more after 500 ms, then the message is
// dropped. Always 0.
int AgentMessenger(const MessengerOptions &options, UINT message, WPARAM wParam, const COPYDATASTRUCT *copyData,
                   LPARAM lParam);

// One text over a new connection to host:port: three connection attempts a second apart,
// a few sends. 0 when sent, -1 when not.
int SendAgentText(const MessengerOptions &options, const std::string &host, int port, const std::string &text);

// One connection attempt (closed again at once): 0 when it connected, -1 otherwise (after a
// 1000 ms wait when the connection failed).
int ConnectOnce(const MessengerOptions &options, const std::string &host, int port);

}  // namespace agentlink
