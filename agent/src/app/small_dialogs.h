// The About box, the server-certificate warning and the wait box. Their templates
// follow the certificate dialogs' language (1042 Korean, otherwise English).
#pragma once

#include <windows.h>

#include "KorvanIO.h"

// Shows the About box modally; 0. A call while it is open does nothing.
int AboutDialog(HINSTANCE module, HWND owner);

// Asks whether to go on with a server whose certificate failed verification:
// 1 "Continue", 0 "Stop". Only one warning at a time: while one is open, or when
// it cannot be shown, the answer is 0. Called on connection threads.
int ServerCertWarning(HINSTANCE module, HWND owner, const char *message, BIN *certificate);

// Creates the modeless wait box; its window, or nullptr. The caller destroys it.
HWND WaitBox(HWND owner);
