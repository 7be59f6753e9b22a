// The SSL connection of a secure request: a CONNECT tunnel through the outer proxy
// when there is one, then a session resumed from the secure slot that the request's
// session cookie names (when its critical count matches) or negotiated anew and kept
// in a slot.
#pragma once

#include <winsock2.h>

struct ClientRequest;
struct SocketReader;

// 1 ready (the live connection in the request's SSL context, or a plain request);
// -1 the connection ends, the browser answered where there is something to say.
int SSL_ConnectServer(ClientRequest *request, SocketReader *browserReader);
// 1 tunnel open; 0 the proxy asked for authentication and its answer went to the
// browser; -1 failure.
int SSLViaProxyServer(SOCKET proxy, ClientRequest *request, SocketReader *browserReader);
// 1 with the live context in the request record; -1 failure.
int SSLConnection(SOCKET server, ClientRequest *request);

// Shows a tray icon while a new session is negotiated (the program's SetTrayIcon);
// unset: nothing.
extern int (*g_secureTrayIcon)(int iconId);
// Fills the proxy's hooks with the secure road and the slots' reaper.
void InstallSecureRoad();
