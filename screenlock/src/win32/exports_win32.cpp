// Dornell's exports; no exception leaves them.
#include "Dornell.h"

#include <type_traits>

#include "monitor_win32.h"
#include "notice/notice_client.h"
#include "pin_dialog_win32.h"

// The calling conventions hosts were built against.
static_assert(std::is_same_v<decltype(&kwScrLock), int(__stdcall *)(HWND)>);
static_assert(std::is_same_v<decltype(&kwScrTerminate), int(__cdecl *)(void)>);
static_assert(std::is_same_v<decltype(&KWGetPassword), int(__cdecl *)(void *)>);

namespace {

template <typename Call>
int Guarded(Call call) noexcept {
    try {
        return call();
    } catch (...) { return -1; }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) return dornell::notice::CreateLibraryMutex() ? TRUE : FALSE;
    return TRUE;
}

extern "C" int __stdcall kwScrLock(HWND owner) {
    return Guarded([&] { return dornell::win32::StartMonitor(owner); });
}

extern "C" int __cdecl kwScrSuspend(void) {
    return Guarded([] { return dornell::win32::SuspendMonitor(); });
}

extern "C" int __cdecl kwScrResume(void) {
    return Guarded([] { return dornell::win32::ResumeMonitor(); });
}

extern "C" int __cdecl kwScrTerminate(void) {
    return Guarded([] { return dornell::win32::TerminateMonitor(); });
}

extern "C" int __cdecl KWGetPassword(void *parent) {
    return Guarded([&] { return dornell::win32::RunPinDialog(static_cast<HWND>(parent)) ? 0 : -1; });
}
