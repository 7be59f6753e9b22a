#include "gondalet_binding.h"

#include <objbase.h>

#include <mutex>

#include "olekit/module.h"

namespace ferrow {
namespace {

// Start and end may run on different threads of the host.
std::mutex g_lock;
GondaletEntries g_entries;
bool g_started = false;

// COM as the module start initialised it: on which thread, and whether an uninitialise is
// owed there.
struct ComForThread {
    DWORD thread = 0;
    bool owed = false;
};
ComForThread g_com;

template <typename T>
bool Bind(HMODULE library, const char *name, T *entry) {
    *entry = reinterpret_cast<T>(reinterpret_cast<void *>(GetProcAddress(library, name)));
    return *entry != nullptr;
}

}  // namespace

const GondaletEntries &Gondalet() {
    return g_entries;
}

std::wstring GondaletPath() {
    return olekit::ModuleFolder() + L"Gondalet.dll";
}

void StartModule() {
    {
        const std::lock_guard lock(g_lock);
        if (g_started) return;
        g_started = true;
        // S_FALSE (the host had COM already) is owed an uninitialise as well.
        if (SUCCEEDED(CoInitialize(nullptr))) g_com = {GetCurrentThreadId(), true};
        // By full path: a Gondalet.dll planted in the host's folder or the current folder is
        // never the one loaded.
        GondaletEntries entries;
        entries.library = LoadLibraryExW(GondaletPath().c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        const bool bound = entries.library && Bind(entries.library, "WS_AddParam", &entries.addParam) &&
                           Bind(entries.library, "WS_Qualify", &entries.qualify) &&
                           Bind(entries.library, "WS_Approval", &entries.approval) &&
                           Bind(entries.library, "WS_Cancel", &entries.cancel) &&
                           Bind(entries.library, "WS_GetValue", &entries.getValue) &&
                           Bind(entries.library, "WS_Close", &entries.close) &&
                           Bind(entries.library, "WS_Ping", &entries.ping);
        if (bound) {
            g_entries = entries;
            return;
        }
        if (entries.library) FreeLibrary(entries.library);
    }
    // Outside the lock: the box's message loop may run the host's calls into the module.
    MessageBoxW(nullptr, L"동적 연결 라이브러리를 로드하는데 실패하였습니다.", L"Ferrow.ocx", MB_OK | MB_ICONERROR);
}

bool EndModuleForUnload() {
    HMODULE library = nullptr;
    bool uninitialise = false;
    {
        const std::lock_guard lock(g_lock);
        if (olekit::CanUnloadNow() != S_OK) return false;
        // COM's count is per thread: only the thread that took it can give it back. Asked
        // elsewhere, the file is kept rather than let go with the count owed for good (the
        // thread's COM would outlive its host's last uninitialise); COM asks again from the
        // apartment that loaded the file, which is the starting thread's.
        if (g_com.owed && g_com.thread != GetCurrentThreadId()) return false;
        library = g_entries.library;
        g_entries = GondaletEntries();
        g_started = false;
        uninitialise = g_com.owed;
        g_com = {};
    }
    if (library) FreeLibrary(library);
    if (uninitialise) CoUninitialize();
    return true;
}

}  // namespace ferrow
