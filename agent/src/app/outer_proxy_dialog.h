// The outer-proxy dialogs of the tray menu: the list of dial-up entries, one entry's
// http proxy and the three browsers' LAN proxies. "OK" makes a changed copy of the
// saved browser settings the record routing reads.
#pragma once

#include <windows.h>

// Shows the list of dial-up entries modally; 0. A call while it is open does nothing.
int OuterProxyDialog(HINSTANCE module, HWND owner);
// Shows one dial-up entry's proxy (name: at most 255 characters); 0.
int DialupProxyDialog(HINSTANCE module, HWND owner, const char *entryName);
// Shows the browsers' LAN proxies; 0.
int LanProxyDialog(HINSTANCE module, HWND owner);
