// The agent's browser take-over and its shutdown.
#pragma once

#include <windows.h>

#include <cstdint>

#include "saved_browser_settings.h"

// The record of the user's browser settings for this run, with the agent's own proxy
// entry "http=" ip ":" port, handed to routing. Call once at start, before any thread.
void InitSavedBrowserSettings(const char *agentIp, uint16_t agentPort);
// The record of the moment (routing reads the same one).
const SavedBrowserSettings &CurrentBrowserSettings();

// Browser mode: points Internet Explorer, Netscape/Mozilla and the dial-up entries at the
// agent. false when Internet Explorer's settings could not be changed (nothing else was).
bool PointBrowsersAtAgent();
// Browser mode: puts the user's own settings back.
void RestoreBrowserSettings();
// Rewrites the Netscape and Mozilla preferences (and in browser mode the dial-up entries)
// for the agent: the start-up order without Internet Explorer.
void PointNetscapeAtAgent();

// connect.db (and the saved ProxyOverride beside it) in the install folder, for the
// record of the moment; removed at a normal exit.
void WriteSavedSettings();
void DeleteSavedSettings();

// True once the shutdown has begun; it runs only once per process.
bool ShutdownBegun();
// The whole shutdown of WM_DESTROY. Runs on the first call only; later calls return.
void ShutdownAgent();
// A start-up that fails after the browsers were pointed at the agent (and connect.db
// written) gives them back their settings and deletes connect.db before the agent ends.
void UndoStartup();
