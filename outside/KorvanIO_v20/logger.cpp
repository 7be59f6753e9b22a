// The libraries report failures through one hook; by default it goes to the
// debugger channel (Windows) or is dropped (native), never to the user.
#include "KorvanIO.h"

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

void default_sink(const char *message, int code, const char *detail, const char *sourceFile, int line) {
#ifdef _WIN32
    char text[512];
    std::snprintf(text, sizeof text, "%s (%d)%s%s at %s (line: %d)\n", message ? message : "", code, detail ? ": " : "",
                  detail ? detail : "", sourceFile ? sourceFile : "?", line);
    OutputDebugStringA(text);
#else
    (void)message, (void)code, (void)detail, (void)sourceFile, (void)line;
#endif
}

std::atomic<KVL_LogHook> g_hook{default_sink};

}  // namespace

extern "C" void KVL_Log(const char *message, int code, const char *detail, const char *sourceFile, int line) {
    g_hook.load()(message, code, detail, sourceFile, line);
}

extern "C" KVL_LogHook KVL_SetLogHook(KVL_LogHook hook) {
    KVL_LogHook previous = g_hook.exchange(hook ? hook : default_sink);
    return previous == default_sink ? nullptr : previous;
}

extern "C" const char *KVL_GetVersion(void) {
    return "1.5.1.0";
}
