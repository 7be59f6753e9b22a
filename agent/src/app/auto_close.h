// Auto-close: the client registrations of the window messages WM_PROXY_START and
// WM_PROXY_CLOSE, and the agent's end when no registered client is left.
#pragma once

#include <windows.h>

// The AutoClose registry value as the auto-close flag's start value.
int ReadAutoCloseSetting();
// The registration table with NumSlots entries and its lock; -1 when the lock is missing
// (the table then works without it: only the user-interface thread registers).
int InitPidSlots();
void ReleasePidSlots();
int InsertPID(DWORD processId, DWORD threadId);
// A client's sign-off; closes the agent when no registered process is left.
void PROCESSDIE(DWORD processId, DWORD threadId);
int DeletePID(DWORD processId);

// The table's lock, also held while one owner's sessions are closed.
void AcquirePidLock();
void ReleasePidLock();
