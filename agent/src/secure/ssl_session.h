// The SSL connection of a secure request, laid on its server connection: a session
// resumed from the secure slot that the request's session cookie names (when its
// critical count matches) or negotiated anew and kept in a slot.
#pragma once

#include <memory>

#include "run_mode.h"
#include "server_link.h"

struct ClientRequest;

// The SSL link on below, with the request's session slot set to the slot that serves
// it; nullptr when the connection ends (the browser answered where there is something
// to say). run holds the connection's run settings.
std::unique_ptr<ServerLink> SSLConnection(ServerLink &below, ClientRequest *request, ServerLink &browser,
                                          const RunSettings &run);

// Shows a tray icon while a new session is negotiated (the program's SetTrayIcon);
// unset: nothing.
extern int (*g_secureTrayIcon)(int iconId);
// Fills the proxy's hooks with the secure road and the slots' reaper, and lets the
// cookie store ask which session a slot holds.
void InstallSecureRoad();
