// Torvick's one job: when connect.db is in the install folder, give the browsers the
// settings saved in it back and delete it.
#pragma once

#include <string>

#include "browser_settings_places.h"

// Reads connect.db (and the saved ProxyOverride beside it) in installDir, restores
// Internet Explorer's values, the Netscape 4, Netscape 6 and Mozilla preferences and the
// dial-up connections' values under places, then deletes both files. false when there
// was no connect.db (nothing is changed then). Every part that fails is skipped quietly.
bool RestoreSavedBrowserSettings(const BrowserSettingsPlaces &places, const std::string &installDir);
