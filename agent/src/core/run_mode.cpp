#include "run_mode.h"

int RunMode = kBrowserMode;
int WindowsFamily = kWindowsNt;
std::atomic<int32_t> KeepAliveSwitch{1};
