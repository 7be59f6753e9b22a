// A stand-in for the outside trace viewer: a top-level window titled "TracePlus" that
// prints each copy-data text it receives as "trace KIND HEX", one line each, and ends on
// WM_CLOSE or after the number of milliseconds given first.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

LRESULT CALLBACK ViewerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto *block = reinterpret_cast<const COPYDATASTRUCT *>(lParam);
        std::printf("trace %lu ", static_cast<unsigned long>(block->dwData));
        for (DWORD i = 0; i < block->cbData; ++i)
            std::printf("%02x", static_cast<const unsigned char *>(block->lpData)[i]);
        std::printf("\n");
        std::fflush(stdout);
        return TRUE;
    }
    if (message == WM_TIMER || message == WM_CLOSE) {
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char **argv) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ViewerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "KorvanTraceViewer";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("KorvanTraceViewer", "TracePlus", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (!window) return 1;
    SetTimer(window, 1, argc > 1 ? static_cast<UINT>(std::atoi(argv[1])) : 60000, nullptr);
    std::printf("ready\n");
    std::fflush(stdout);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
    return 0;
}
