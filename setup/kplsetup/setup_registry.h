// The registry entries of an installation: the agent's values, the logon entry that
// starts Torvick, the uninstall entry and the libraries' shared settings.
#pragma once

#include <optional>
#include <string>

inline constexpr char kAgentKey[] = "Software\\Brennic\\Pelorin";
inline constexpr char kRunKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr char kRunValue[] = "Brennic CSP";
inline constexpr char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelorin";

// The logon command for Torvick in the install folder, quoted, since the folder
// normally lies under "Program Files".
std::string TorvickRunCommand(const std::string &installDir);

// AutoClose 1, the shared settings, the sites whose pages may script the browser control
// (only when scriptSites is not empty), the logon entry (HKLM; the current user's own
// entry is removed). Best effort.
void WriteInstallRegistry(const std::string &installDir, const std::string &scriptSites);
// The agent's values and key, and both logon entries.
void RemoveInstallRegistry();
// DisplayName and UninstallString; false when they cannot be written.
bool WriteUninstallEntry(const std::string &makerDir);
void RemoveUninstallEntry();
// Netscape's plug-ins folder from its registry entries; nullopt without one.
std::optional<std::string> NetscapePluginsFolder();
