#include "monitor_win32.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "card/card_link.h"
#include "lock_window_win32.h"
#include "monitor/poll_round.h"
#include "notice/notice_client.h"
#include "pin_dialog_win32.h"

namespace dornell::win32 {

namespace {

constexpr DWORD kRoundInterval = 500;
constexpr DWORD kEndWait = 10000;

// The one monitor of the process.
struct Monitor {
    std::atomic<int> run{1};
    std::atomic<bool> settled{false};
    card::CardLink card;
    // Held by the monitor for a round, except while the PIN dialog waits for the user.
    std::mutex round;
    // Lets one export at a time start or end the monitor.
    std::mutex control;
    HANDLE thread = nullptr;
    DWORD threadId = 0;
    HANDLE stop = nullptr;  // set to end the monitor
};

Monitor &TheMonitor() {
    static Monitor monitor;
    return monitor;
}

class Unlocked {
public:
    explicit Unlocked(std::mutex &mutex) : mutex_(mutex) { mutex_.unlock(); }
    ~Unlocked() { mutex_.lock(); }
    Unlocked(const Unlocked &) = delete;
    Unlocked &operator=(const Unlocked &) = delete;

private:
    std::mutex &mutex_;
};

HMODULE LoadWinscard() {
    if (const HMODULE loaded = GetModuleHandleA("Winscard.dll")) return loaded;
    return LoadLibraryA("Winscard.dll");  // kept for the life of the process
}

void *FindFunction(void *module, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
}

bool Stopping(const Monitor &monitor) {
    return WaitForSingleObject(monitor.stop, 0) == WAIT_OBJECT_0;
}

class Win32Round final : public monitor::RoundActions {
public:
    Win32Round(Monitor &monitor, LockWindow &window) : monitor_(monitor), window_(window) {}

    bool ConnectCard() override { return monitor_.card.Connect(); }
    void DisconnectCard() override { monitor_.card.Disconnect(); }
    bool CardIsPresent() override { return monitor_.card.IsPresent(); }
    bool VerifyPin(std::string_view pin) override { return monitor_.card.VerifyPin(pin); }
    void LockScreen() override { window_.Lock(); }
    void UnlockScreen() override { window_.Unlock(); }
    void RefreshLockWindow() override { window_.Refresh(); }
    bool AskPin(pin::PinText &pin) override {
        bool accepted = false;
        {
            // The user may take a while: a suspend need not wait for that.
            Unlocked waiting(monitor_.round);
            accepted = RunPinDialog(window_.Handle());
        }
        if (accepted && !Stopping(monitor_)) TakePin(pin);
        ForgetPin();
        return accepted && !Stopping(monitor_);
    }
    void ForgetPin() override { win32::ForgetPin(); }
    void NotifyCardRemoved() override {
        notice::NoticeTarget target;
        target.stopEvent = monitor_.stop;
        notice::NotifyProcessDel(target);
    }

private:
    Monitor &monitor_;
    LockWindow &window_;
};

// Dispatches what arrived for this thread's windows; false once WM_QUIT came.
bool PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

// The pause before a round, with the lock window's messages dispatched meanwhile (broadcasts
// to top-level windows wait for it). False when the monitor is to end.
bool WaitForNextRound(HANDLE stop) {
    const DWORD start = GetTickCount();
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= kRoundInterval) return true;
        const DWORD woke =
            MsgWaitForMultipleObjectsEx(1, &stop, kRoundInterval - elapsed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) return false;
        if (woke == WAIT_OBJECT_0 + 1 && !PumpMessages()) return false;
        if (woke == WAIT_FAILED) Sleep(kRoundInterval - elapsed);
    }
}

DWORD RunMonitor(HWND owner) {
    Monitor &monitor = TheMonitor();
    LockWindow window(GetModuleHandleA("Fennick.exe"));
    if (!window.Handle()) {
        SendMessageA(owner, WM_DESTROY, 0, 0);
        return static_cast<DWORD>(-1);
    }
    const HMODULE winscard = LoadWinscard();
    if (!winscard) return static_cast<DWORD>(-1);
    monitor.card.Attach(card::WinscardModule{winscard, &FindFunction});

    monitor::MonitorState state;
    Win32Round actions(monitor, window);
    while (WaitForNextRound(monitor.stop)) {
        if (monitor.run == 0) continue;
        std::lock_guard round(monitor.round);
        monitor::RunPollRound(state, monitor.settled, actions);
    }
    // An ended monitor gives the screen and the hot keys back.
    if (state.locked) window.Unlock();
    return 0;
}

DWORD WINAPI ScreenLockMonitor(void *owner) {
    try {
        return RunMonitor(static_cast<HWND>(owner));
    } catch (...) { return static_cast<DWORD>(-1); }
}

// Waits for handle up to ms, serving messages other threads send to this one meanwhile
// (the monitor tells the owner window when it cannot make its own).
bool WaitServingSentMessages(HANDLE handle, DWORD ms) {
    const DWORD woke = MsgWaitForMultipleObjects(1, &handle, FALSE, ms, QS_SENDMESSAGE);
    if (woke == WAIT_OBJECT_0 + 1) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return woke == WAIT_OBJECT_0;
}

}  // namespace

int StartMonitor(HWND owner) {
    Monitor &monitor = TheMonitor();
    std::lock_guard control(monitor.control);
    if (monitor.thread) {
        if (WaitForSingleObject(monitor.thread, 0) == WAIT_TIMEOUT) return -1;
        CloseHandle(std::exchange(monitor.thread, nullptr));
    }
    monitor.settled = false;
    if (!monitor.stop) monitor.stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (!monitor.stop || !ResetEvent(monitor.stop)) return -1;
    monitor.thread = CreateThread(nullptr, 0, ScreenLockMonitor, owner, 0, &monitor.threadId);
    return monitor.thread ? 0 : -1;
}

int SuspendMonitor() {
    Monitor &monitor = TheMonitor();
    HANDLE thread = nullptr;
    {
        std::lock_guard control(monitor.control);
        if (monitor.thread)
            DuplicateHandle(GetCurrentProcess(), monitor.thread, GetCurrentProcess(), &thread, SYNCHRONIZE, FALSE, 0);
    }
    // Until the first unlock; a monitor that ended will not bring it.
    while (!monitor.settled && thread && !WaitServingSentMessages(thread, 10)) {}
    if (thread) CloseHandle(thread);
    monitor.run = 0;
    std::lock_guard round(monitor.round);
    monitor.card.Disconnect();
    return 0;
}

int ResumeMonitor() {
    TheMonitor().run = 1;
    return 0;
}

int TerminateMonitor() {
    Monitor &monitor = TheMonitor();
    std::lock_guard control(monitor.control);
    if (!monitor.thread) {
        monitor.card.Disconnect();
        return -1;
    }
    SetEvent(monitor.stop);
    const DWORD start = GetTickCount();
    bool ended = false;
    do {
        // WM_QUIT ends the PIN dialog and any message box over it: each modal loop hands it on.
        PostThreadMessageA(monitor.threadId, WM_QUIT, 0, 0);
        ended = WaitServingSentMessages(monitor.thread, 50);
    } while (!ended && GetTickCount() - start < kEndWait);
    monitor.card.Disconnect();
    if (!ended) return -1;
    CloseHandle(std::exchange(monitor.thread, nullptr));
    return 0;
}

}  // namespace dornell::win32
