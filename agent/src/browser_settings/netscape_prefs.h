// The Netscape 4, Netscape 6 and Mozilla preference files on disk (the rewrite rules are
// in prefs_rewrite.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "browser_settings_places.h"
#include "prefs_rewrite.h"
#include "saved_browser_settings.h"

// Netscape 4's prefs.js from its registry values; 1, or -1 when a value is missing.
int GetNetscape4PrefsPath(const BrowserSettingsPlaces &places, std::string *path);
// The Mozilla and Netscape 6 profile roots; 1, or -1 when the folder they lie under is
// not known.
int GetMozillaProfileRoot(const BrowserSettingsPlaces &places, std::string *root);
int GetNetscape6ProfileRoot(const BrowserSettingsPlaces &places, std::string *root);
// The prefs.js two folder levels under a profile root, when the root and the file exist.
std::optional<std::string> FindProfilePrefsFile(const std::string &root);

// Rewrites one preferences file for the mode (prefs_rewrite.h): 1 when done or when there
// was nothing to give back to it; -1 when it cannot be read or replaced (it stays as it was).
int RewritePrefsFile(const std::string &path, PrefsMode mode, SavedBrowserSettings *saved, uint16_t agentPort);

// Netscape 4's file in mode INSTALL or CLOSE4, when it is found and exists; 1.
int RewriteNetscape4Prefs(PrefsMode mode, SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                          uint16_t agentPort);
// The file under one Mozilla or Netscape 6 profile root, in mode INSTALL6 or CLOSE6,
// when it is found and exists; 1.
int RewriteMozillaPrefs(const std::string &root, PrefsMode mode, SavedBrowserSettings *saved, uint16_t agentPort);
// The Mozilla root's file, then Netscape 6's.
void RewriteMozillaProfiles(PrefsMode mode, SavedBrowserSettings *saved, const BrowserSettingsPlaces &places,
                            uint16_t agentPort);

// 1 when no Netscape browser window is open, 0 when one is.
int IsNetscapeClosed();
