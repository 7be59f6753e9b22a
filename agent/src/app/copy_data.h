// WM_COPYDATA blocks: host registrations and Internet Explorer's proxy exception list.
#pragma once

#include <windows.h>

void HandleCopyData(const COPYDATASTRUCT *block);
// Writes text (length characters, then its zero) as ProxyOverride of the user's Internet Settings; false when the key
// cannot be opened or written.
bool WriteProxyOverride(const char *text, DWORD length);
