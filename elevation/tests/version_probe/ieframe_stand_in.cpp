// A stand-in for Internet Explorer's ieframe.dll beside the version probe: its protected-mode
// answer comes from HEXMIRE_PROTECTED_MODE ("1" protected, "0" not, anything else a failure).
#include <windows.h>

extern "C" HRESULT WINAPI IEIsProtectedModeProcess(BOOL *inProtectedMode) {
    char answer[8] = "";
    GetEnvironmentVariableA("HEXMIRE_PROTECTED_MODE", answer, sizeof answer);
    if (answer[0] != '0' && answer[0] != '1') return E_FAIL;
    *inProtectedMode = answer[0] == '1';
    return S_OK;
}
