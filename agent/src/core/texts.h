// Bilingual texts from the program's string table (Korean at id n, English at n + 1)
// and the one fatal-error box that ends the agent. Win32 only.
#pragma once

#include <windows.h>

#include "text_id.h"

// Copies string id (language 1042 or 0) or id + 1 (any other language) of module's
// string table into buffer as code page 949 text; the number of bytes copied, 0 when
// the string is missing.
int load_text(LANGID language, HINSTANCE module, UINT id, char *buffer, int size);
// The same text as UTF-16 for the wide APIs; the number of characters copied.
int LoadTextWide(LANGID language, HINSTANCE module, UINT id, wchar_t *buffer, int size);

// The module and language fatal_error_box loads its texts with (start-up sets both).
void SetTextSource(HINSTANCE module, LANGID language);
// The agent window that fatal_error_box closes (kept at WM_CREATE).
void SetFatalErrorWindow(HWND window);
// First call: shows text id titled "Pelorin.exe - Application Program Error"
// (stop icon, system-modal) and sends WM_DESTROY to the agent window. Later calls
// only SetActiveWindow(nullptr). Always 0.
int fatal_error_box(UINT id);
