// The agent's browser take-over and its shutdown.
#pragma once

#include <windows.h>

// Browser mode: points Internet Explorer, Netscape/Mozilla and the dial-up entries at the
// agent. false when Internet Explorer's settings could not be changed (nothing else was).
bool PointBrowsersAtAgent();
// Browser mode: puts the user's own settings back.
void RestoreBrowserSettings();
// Rewrites the Netscape and Mozilla preferences (and in browser mode the dial-up entries)
// for the agent: the start-up order without Internet Explorer.
void PointNetscapeAtAgent();
void DeleteSavedSettingsFile();

// True once the shutdown has begun; it runs only once per process.
bool ShutdownBegun();
// The whole shutdown of WM_DESTROY. Runs on the first call only; later calls return.
void ShutdownAgent();
// A start-up that fails after the browsers were pointed at the agent (and connect.db
// written) gives them back their settings and deletes connect.db before the agent ends.
void UndoStartup();
