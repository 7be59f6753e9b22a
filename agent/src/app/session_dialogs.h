// The session dialogs of the tray menu: the list of cached SSL sessions and the detail
// of one (status, start, traffic counters and the certificates on both sides).
#pragma once

#include <windows.h>

#include <cstdint>

#include "KorvanIO.h"

// Shows the list modally; 0. A call while it is open does nothing.
int SessionListDialog(HINSTANCE module, HWND owner);

// Shows one session: status 0 none, 1 without the user's certificate, 2 with it;
// created in seconds since 1970; either certificate may be nullptr. 0, or -1 (nothing
// shown) when a certificate or its subject cannot be decoded. One at a time.
int SessionDetailDialog(HINSTANCE module, HWND owner, int status, int64_t created, const BIN *serverCertificate,
                        const BIN *userCertificate);
