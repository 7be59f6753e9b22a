// The entropy poll on Windows: window-system and process state, times, a few strips of
// the screen image, and the system's own generator (RtlGenRandom).
#include "entropy.h"

#include <windows.h>

#include <cstdlib>
#include <ctime>

extern "C" BOOLEAN NTAPI SystemFunction036(PVOID buffer, ULONG length);  // RtlGenRandom

namespace korvan::crypto {
namespace {

void Feed32(EntropyRecord &record, uintptr_t value) {
    FeedValue(record, uint32_t(value));
}

// Up to 96 bytes from the start of 16-row strips of the screen, run-length packed.
void FeedScreenStrips(EntropyRecord &record) {
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) return;
    HDC memory = CreateCompatibleDC(screen);
    int width = GetDeviceCaps(screen, HORZRES);
    int height = GetDeviceCaps(screen, VERTRES);
    HBITMAP strip = memory ? CreateCompatibleBitmap(screen, width, 16) : nullptr;
    if (strip) {
        HGDIOBJ previous = SelectObject(memory, strip);
        BITMAP info{};
        GetObjectA(strip, sizeof info, &info);
        long size = long(info.bmPlanes) * info.bmHeight * info.bmWidthBytes;
        size_t bytes = size_t(size < 0 ? 0 : size > 96 ? 96 : size);
        auto *buffer = static_cast<uint8_t *>(bytes ? std::malloc(bytes) : nullptr);
        if (buffer) {
            int step = height / 4 > 16 ? height / 4 : 16;
            for (int y = 0; y < height - 16; y += step) {
                BitBlt(memory, 0, 0, width, 16, screen, 0, y, SRCCOPY);
                long got = GetBitmapBits(strip, long(bytes), buffer);
                if (got > 0) FeedEntropy(&record, buffer, RunLengthPack(buffer, size_t(got)));
            }
            std::free(buffer);
        }
        SelectObject(memory, previous);
        DeleteObject(strip);
    }
    if (memory) DeleteDC(memory);
    DeleteDC(screen);
}

}  // namespace

bool SystemRandomBytes(uint8_t *out, size_t len) {
    while (len) {
        ULONG chunk = len > 0x10000 ? 0x10000 : ULONG(len);
        if (!SystemFunction036(out, chunk)) return false;
        out += chunk;
        len -= chunk;
    }
    return true;
}

void SystemEntropyPoll(EntropyRecord &record, int level) {
    record = {};
    FeedValue(record, uint32_t(std::time(nullptr)));
    FeedValue(record, uint32_t(std::clock()));
    Feed32(record, uintptr_t(GetActiveWindow()));
    Feed32(record, uintptr_t(GetCapture()));
    Feed32(record, uintptr_t(GetClipboardOwner()));
    Feed32(record, uintptr_t(GetClipboardViewer()));
    Feed32(record, uintptr_t(GetCurrentProcess()));
    Feed32(record, GetCurrentProcessId());
    Feed32(record, uintptr_t(GetCurrentThread()));
    Feed32(record, GetCurrentThreadId());
    Feed32(record, uintptr_t(GetDesktopWindow()));
    Feed32(record, uintptr_t(GetFocus()));
    Feed32(record, uintptr_t(GetInputState()));
    Feed32(record, GetMessagePos());
    Feed32(record, uintptr_t(GetMessageTime()));
    Feed32(record, uintptr_t(GetOpenClipboardWindow()));
    Feed32(record, uintptr_t(GetProcessHeap()));
    Feed32(record, uintptr_t(GetProcessWindowStation()));
    Feed32(record, GetTickCount());
    POINT point{};
    GetCaretPos(&point);
    FeedValue(record, point);
    point = {};
    GetCursorPos(&point);
    FeedValue(record, point);
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    FeedEntropy(&record, &memory, sizeof memory < 32 ? sizeof memory : 32);
    FILETIME times[4]{};
    GetThreadTimes(GetCurrentThread(), &times[0], &times[1], &times[2], &times[3]);
    FeedValue(record, times);
    GetProcessTimes(GetCurrentProcess(), &times[0], &times[1], &times[2], &times[3]);
    FeedValue(record, times);
    if (level < 2) return;
    FeedScreenStrips(record);
    // The sources above are largely guessable; the system generator makes the pool secret.
    uint8_t os[64];
    if (SystemRandomBytes(os, sizeof os)) FeedEntropy(&record, os, sizeof os);
    SecureZeroMemory(os, sizeof os);
}

}  // namespace korvan::crypto
