// Fennick: the host program the screen lock runs in, for the tests. It starts Windows
// Sockets, makes an owner window that reports WM_DESTROY, loads Dornell.dll and runs its
// exports on commands read from standard input, one a line:
//
//   lock        kwScrLock(owner window)       prints "lock <result>"
//   suspend     kwScrSuspend()                prints "suspend <result>"
//   resume      kwScrResume()                 prints "resume <result>"
//   terminate   kwScrTerminate()              prints "terminate <result>"
//   password    KWGetPassword(owner window)   prints "password <result>"
//   window      the lock window's state: "window none" or "window visible=V zoomed=Z enabled=E"
//   ping        SendMessageTimeout to the lock window: "ping 1" when it answered within 2 s
//   saver       the screen-saver settings a lock sets: "saver active=A running=R"
//   quit        ends the program
//
// The owner window prints "owner WM_DESTROY" when it is told WM_DESTROY.
// --refuse-lock-window registers the lock window's class first with a window procedure that
// refuses creation, so the screen lock cannot make its window.
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

namespace {

constexpr UINT kCommand = WM_APP + 1;
constexpr char kLockClass[] = "SCREENSAVER";

using LockFn = int(WINAPI *)(HWND);
using ControlFn = int(__cdecl *)(void);
using PasswordFn = int(__cdecl *)(void *);

struct Exports {
    LockFn lock;
    ControlFn suspend;
    ControlFn resume;
    ControlFn terminate;
    PasswordFn password;
};

Exports g_exports;
bool g_quitting = false;

void Print(const std::string &line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string WindowState() {
    const HWND lock = FindWindowA(kLockClass, kLockClass);
    if (!lock) return "window none";
    char state[80];
    std::snprintf(state, sizeof state, "window visible=%d zoomed=%d enabled=%d", IsWindowVisible(lock) ? 1 : 0,
                  IsZoomed(lock) ? 1 : 0, IsWindowEnabled(lock) ? 1 : 0);
    return state;
}

std::string SaverState() {
    BOOL active = FALSE;
    BOOL running = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &active, 0);
    SystemParametersInfoA(SPI_GETSCREENSAVERRUNNING, 0, &running, 0);
    return "saver active=" + std::to_string(active ? 1 : 0) + " running=" + std::to_string(running ? 1 : 0);
}

std::string Ping() {
    const HWND lock = FindWindowA(kLockClass, kLockClass);
    DWORD_PTR result = 0;
    const bool answered = lock && SendMessageTimeoutA(lock, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result) != 0;
    return answered ? "ping 1" : "ping 0";
}

void Run(HWND owner, const std::string &command) {
    auto result = [&](int value) { Print(command + " " + std::to_string(value)); };
    if (command == "lock")
        result(g_exports.lock(owner));
    else if (command == "suspend")
        result(g_exports.suspend());
    else if (command == "resume")
        result(g_exports.resume());
    else if (command == "terminate")
        result(g_exports.terminate());
    else if (command == "password")
        result(g_exports.password(owner));
    else if (command == "window")
        Print(WindowState());
    else if (command == "ping")
        Print(Ping());
    else if (command == "saver")
        Print(SaverState());
    else if (command == "quit") {
        g_quitting = true;
        PostQuitMessage(0);
    } else
        Print("unknown " + command);
}

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY && !g_quitting) {
        Print("owner WM_DESTROY");
        return 0;
    }
    if (message == kCommand) {
        auto *command = reinterpret_cast<std::string *>(lParam);
        Run(window, *command);
        delete command;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT CALLBACK RefusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) return FALSE;
    return DefWindowProcA(window, message, wParam, lParam);
}

DWORD WINAPI ReadCommands(void *owner) {
    std::string line;
    while (std::getline(std::cin, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        PostMessageA(static_cast<HWND>(owner), kCommand, 0, reinterpret_cast<LPARAM>(new std::string(line)));
    }
    PostMessageA(static_cast<HWND>(owner), kCommand, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
    return 0;
}

template <typename Fn>
bool Bind(HMODULE dll, const char *name, Fn &function) {
    function = reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
    if (!function) Print(std::string("missing ") + name);
    return function != nullptr;
}

}  // namespace

int main(int argc, char **argv) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    if (argc > 1 && std::strcmp(argv[1], "--refuse-lock-window") == 0) {
        WNDCLASSA refusing{};
        refusing.lpfnWndProc = RefusingProc;
        refusing.hInstance = instance;
        refusing.lpszClassName = kLockClass;
        RegisterClassA(&refusing);
    }

    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return 2;
    const HMODULE dll = LoadLibraryA("Dornell.dll");
    if (!dll) {
        Print("missing Dornell.dll");
        return 3;
    }
    bool bound = Bind(dll, "kwScrLock", g_exports.lock);
    bound &= Bind(dll, "kwScrSuspend", g_exports.suspend);
    bound &= Bind(dll, "kwScrResume", g_exports.resume);
    bound &= Bind(dll, "kwScrTerminate", g_exports.terminate);
    bound &= Bind(dll, "?KWGetPassword@@YAHPAX@Z", g_exports.password);
    if (!bound) return 3;

    WNDCLASSA ownerClass{};
    ownerClass.lpfnWndProc = OwnerProc;
    ownerClass.hInstance = instance;
    ownerClass.lpszClassName = "FennickOwner";
    RegisterClassA(&ownerClass);
    const HWND owner = CreateWindowExA(0, "FennickOwner", "Fennick", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr,
                                       instance, nullptr);
    if (!owner) return 4;
    CloseHandle(CreateThread(nullptr, 0, ReadCommands, owner, 0, nullptr));
    Print("ready");

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    g_exports.terminate();
    WSACleanup();
    return 0;
}
