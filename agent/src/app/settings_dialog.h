// The configuration dialog of the tray menu: edits a copy of the settings in
// conf\Pelorin.cfg and commits it on "OK" or "Apply".
#pragma once

#include <windows.h>

// Shows the dialog modally; 0. A call while it is open does nothing.
int SettingsDialog(HINSTANCE module, HWND owner);

// Opens a folder for the user ("..." opens the log folder); explorer.exe unless a
// test puts its own in. Returns the previous opener.
using FolderOpener = void (*)(const char *folder);
FolderOpener SetFolderOpener(FolderOpener opener);
