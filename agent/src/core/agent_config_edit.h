// Saving the settings the configuration dialog edits: only the lines of keys whose
// value changed are rewritten, every other line of conf\Pelorin.cfg stays as it was.
#pragma once

#include <string>
#include <string_view>

#include "agent_config.h"

// The directory servers that "Default" puts into LDAPAddress.
inline constexpr char kDefaultDirectoryList[] = "ldap1.agency.example:389,ldap2.agency.example:389";

// The values of a fresh installation, as the dialog's "Default" shows them. Only the
// keys the dialog edits are set; the others keep what config holds.
void SetInstallationDefaults(AgentConfig *config);

// fileText with the dialog's keys brought to the values of edited: a key whose value
// differs from what the file reads as (fileConfig, from ReadAgentConfig) gets its
// first line replaced and any later line of it dropped, or a new line at the end;
// every other line is kept byte for byte. An empty fileText gets all of them.
std::string RewriteConfigText(std::string_view fileText, const AgentConfig &fileConfig, const AgentConfig &edited);

// Reads path, rewrites it with RewriteConfigText and writes it back: 0, or -1 when
// the file cannot be written.
int SaveEditedAgentConfig(const AgentConfig &edited, const char *path);

// Brings the running record to the edited settings that apply at their next use. The
// address, port and table sizes stay: the listener and the tables were made with
// them, and they change at the next start.
void ApplyEditedAgentConfig(AgentConfig *running, const AgentConfig &edited);
