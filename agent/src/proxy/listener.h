// The listener on the agent's proxy port and the connection threads it starts.
#pragma once

#include <winsock2.h>
#include <windows.h>

// Starts Windows Sockets 1.1; a failure is not reported.
void InitWinsock();
// Prepares the listening socket (exclusive use of the port): 0; -1 option, -2 bind,
// -3 listen failure.
int PortBind(SOCKET s, const char *address, unsigned short port);
// The listener thread; the argument (the agent window) is only handed to a fresh
// listener after a fault.
DWORD WINAPI SockServerThread(LPVOID agentWindow);
// A connection thread; its argument is a ConnectionRecord it owns.
unsigned __stdcall session_proc(void *connectionRecord);

// The address cache sized by the configuration's AddrSlots: 0, or -1.
int InitAddrSlot();
