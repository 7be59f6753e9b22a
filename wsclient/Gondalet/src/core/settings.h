// The library's settings, read once when it starts: its ini file, the agent's folder and
// secure-port marker, the process and the PC's adapter address.
#pragma once

#include <string>
#include <string_view>
#include <optional>

namespace gondalet {

struct Settings {
    std::string ownFolder;  // the library's folder, with its trailing backslash
    std::string iniPath;
    std::string ipAddr = "127.0.0.1";
    int port = 8888;
    std::string proxyText;    // ipAddr + ":" + port
    std::string agentFolder;  // Program Files + "\Brennic\Pelorin\"
    int connectionTimeOutMs = 30000;
    bool logFileMake = true;
    bool clientBase = true;  // the agent runs on this PC
    bool proxyUse = true;    // requests go through the proxy text
    bool trace = false;      // trace lines go to the viewer window
    unsigned long processId = 0;
    std::string sslPort;
    int osMajorVersion = 0;
    std::string macAddress;

    // The agent on this PC is started, registered and signed off by this library.
    bool ManagesAgent() const { return proxyUse && clientBase; }
};

inline constexpr const char *kIniFileName = "gondalet.ini";

// A one-character switch: on when its first character is Y or y.
bool IsSwitchOn(std::string_view value);
// The connection time-out setting in milliseconds; 0 (or less) means the default 30000.
int ConnectionTimeout(int configured);

// The value of key on one line of a configuration file (the line matches when it begins with
// the key and a blank, after line ends are removed and tabs turned into blanks), trimmed of
// blanks at both ends and cut to 511 characters.
std::optional<std::string> ConfigValueOfLine(std::string_view line, std::string_view key);

}  // namespace gondalet
