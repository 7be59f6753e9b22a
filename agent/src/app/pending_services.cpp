// Stand-ins for the services not built yet (see pending_services.h).
#include "pending_services.h"

int ReadAutoCloseSetting() {
    return 0;
}
int InitPidSlots() {
    return 0;
}
int InsertPID(DWORD, DWORD) {
    return 0;
}
void PROCESSDIE(DWORD, DWORD) {}
void ReleasePidSlots() {}

DWORD WINAPI SocketSendMessage(LPVOID) {
    return 0;
}

void pac_cache_init() {}
void pac_cache_free() {}

int SessionListDialog(HINSTANCE, HWND) {
    return 0;
}
int OuterProxyDialog(HINSTANCE, HWND) {
    return 0;
}
int AutoCloseDialog(HINSTANCE, HWND, int) {
    return 0;
}
int SettingsDialog(HINSTANCE, HWND) {
    return 0;
}

void AcquirePidLock() {}
void ReleasePidLock() {}
