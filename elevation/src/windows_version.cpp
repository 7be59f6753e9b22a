// Whether this is Windows NT 6 or later, and whether the process runs in Internet
// Explorer's protected mode there: the agent's own tests, carried here.
#include <windows.h>

#include "Hexmire.h"
#include "protected_mode.h"

#ifndef _WIN64
static_assert(sizeof(OSVERSIONINFOEXA) == 156 && sizeof(OSVERSIONINFOA) == 148);
#endif

extern "C" int WINAPI CheckVista(int mode) {
    if (!IsWindowsNt6OrLater()) return 0;
    return mode == 1 ? IsIEProtectedMode() : 1;
}
