// Stand-in for the agent's window, for testing the bench tools themselves. Prints each
// message it receives ("msg W L", copy-data as "copydata KIND LEN HEX"), shows a message
// box captioned "Fake Box" on message 2000 and reports the box's answer, prints its
// command line on message 2001, and ends on WM_DESTROY with exit code 0.
#include <windows.h>

#include <cstdio>

namespace {

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_COPYDATA: {
        auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(l);
        std::printf("copydata %lu %lu ", static_cast<unsigned long>(cds->dwData),
                    static_cast<unsigned long>(cds->cbData));
        for (DWORD i = 0; i < cds->cbData; ++i) std::printf("%02x", static_cast<const unsigned char *>(cds->lpData)[i]);
        std::printf("\n");
        std::fflush(stdout);
        return 77;
    }
    case WM_DESTROY:
        std::printf("destroy\n");
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    case 2001:
        std::printf("command line [%s]\n", GetCommandLineA());
        std::fflush(stdout);
        return 0;
    case 2000: {
        int answer = MessageBoxA(hwnd, "Is the bench working?", "Fake Box", MB_YESNO | MB_ICONQUESTION);
        std::printf("answer %d\n", answer);
        std::fflush(stdout);
        return 0;
    }
    default:
        if (msg >= WM_USER) {
            std::printf("msg %u %lld %lld\n", msg, static_cast<long long>(w), static_cast<long long>(l));
            std::fflush(stdout);
            return static_cast<LRESULT>(w + l);
        }
        return DefWindowProcA(hwnd, msg, w, l);
    }
}

}  // namespace

int main() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Pelorin";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowA("Pelorin", "Pelorin", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance,
                              nullptr);
    if (!hwnd) return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
