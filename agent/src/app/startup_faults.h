// Start-up failures forced by the end-to-end tests. Only the test build of the program
// (PELORIN_STARTUP_FAULTS defined) reads them, from the environment value
// PELORIN_TEST_FAIL_STEP; the product has no such switch.
#pragma once

#ifdef PELORIN_STARTUP_FAULTS
#include <windows.h>

#include <cstring>

inline bool StartupFaultForced(const char *step) {
    char wanted[64] = "";
    const DWORD length = GetEnvironmentVariableA("PELORIN_TEST_FAIL_STEP", wanted, sizeof wanted);
    return length > 0 && length < sizeof wanted && std::strcmp(wanted, step) == 0;
}
#else
constexpr bool StartupFaultForced(const char *) {
    return false;
}
#endif
