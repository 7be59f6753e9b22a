// Where the browsers keep the settings the agent changes: the agent uses the system's
// places, tests their own registry keys and folders.
#pragma once

#include <windows.h>

#include <string>

struct BrowserSettingsPlaces {
    HKEY root = HKEY_CURRENT_USER;
    std::string internetSettingsKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    std::string netscapeKey = "Software\\Netscape\\Netscape Navigator";
    std::string windowsDir;
    std::string systemDir;
    std::string programFilesDir;
    bool windows9x = false;

    std::string connectionsKey() const { return internetSettingsKey + "\\Connections"; }
};

// The current user's places on this system.
BrowserSettingsPlaces SystemBrowserSettingsPlaces();
