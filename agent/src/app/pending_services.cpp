// Stand-ins for the services not built yet (see pending_services.h).
#include "pending_services.h"

int SessionListDialog(HINSTANCE, HWND) {
    return 0;
}
