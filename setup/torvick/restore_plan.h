// What Torvick puts back from a connect.db left by an agent that did not end normally,
// built from the file's fields in the agent's saved settings record. Every field comes
// from a file anyone with write access to the install folder could have made, so a field
// that is not well formed restores nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "saved_browser_settings.h"
#include "saved_settings_file.h"

struct TorvickRestore {
    SavedBrowserSettings saved;  // Internet Explorer's values and the dial-up records
    PrefsFileSaved netscape4;    // what a Netscape 4 prefs.js gets back (path left empty)
    PrefsFileSaved netscape6;    // the same for Netscape 6 and Mozilla
    uint16_t agentPort = 0;      // from the agent's own proxy string; 0 when it names none
};

// The restore for the file's contents and the saved ProxyOverride text, when the agent
// left one beside connect.db.
TorvickRestore PlanTorvickRestore(const SavedSettingsFileContents &file,
                                  const std::optional<std::string> &savedOverride);

// A Netscape proxy field, "host:port" (a single blank after the colon is skipped), as
// one preferences file's saved values: type 1 with host and port, or type 0 with neither
// when the field is "NULL", names the agent itself, has no colon or is not a plain host
// and a decimal port.
PrefsFileSaved NetscapeProxyToRestore(std::string_view field, std::string_view agentAddress);

// The Netscape 6 profile root Torvick looks at after Mozilla's: on the Windows folder's
// drive, "<drive>:\Program Files\Netscape\Users50"; empty when the folder is not known.
std::string Netscape6RootOnWindowsDrive(std::string_view windowsDir);
