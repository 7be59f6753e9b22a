// Stand-ins for the services not built yet (see pending_services.h).
#include "pending_services.h"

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
