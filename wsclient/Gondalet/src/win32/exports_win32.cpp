// Gondalet's exports. Start-up runs at the first call, not under the loader lock; no
// exception leaves an export.
#include "Gondalet.h"

#include <windows.h>

#include <cstring>
#include <type_traits>

#include "agent_link_win32.h"
#include "library_win32.h"
#include "log_rules.h"
#include "log_win32.h"
#include "soap_engine_win32.h"
#include "stores.h"
#include "text_format.h"

// The calling convention and argument sizes hosts were built against.
static_assert(std::is_same_v<decltype(&WS_AddParam), int(__stdcall *)(const char *, const char *)>);
static_assert(std::is_same_v<decltype(&WS_AddParamList), int(__stdcall *)(int, const char *, const char *)>);
static_assert(std::is_same_v<decltype(&WS_Qualify), int(__stdcall *)(const char *)>);
static_assert(std::is_same_v<decltype(&WS_GetValue), int(__stdcall *)(int, const char *, char *)>);
static_assert(std::is_same_v<decltype(&WS_Close), int(__stdcall *)(void)>);
static_assert(std::is_same_v<decltype(&ProxyStop), void(__stdcall *)(void)>);
static_assert(std::is_same_v<decltype(&SocketCom), int(__stdcall *)(const char *, int, const char *)>);

namespace {

using namespace gondalet;

constexpr std::size_t kValueLimit = 1023;

const char *OrEmpty(const char *text) {
    return text ? text : "";
}

template <typename Body>
int Guarded(int failure, Body body) noexcept {
    try {
        EnsureStarted();
        return body();
    } catch (...) { return failure; }
}

int UrlCall(const char *url, const char *logLine, const char *operation, const char *recordElement) {
    return Guarded(-1, [&] {
        CallLock lock;
        LogWrite(logLine);
        return SoapCallEngine(OrEmpty(url), operation, recordElement);
    });
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(module);
        AttachLibrary(module);
    } else if (reason == DLL_PROCESS_DETACH) {
        try {
            DetachLibrary(reserved != nullptr);
        } catch (...) {}
    }
    return TRUE;
}

extern "C" int __stdcall WS_AddParamList(int index, const char *key, const char *value) {
    return Guarded(-1, [&] {
        const std::string name = OrEmpty(key), text = OrEmpty(value);
        const std::string shown = TraceableValue(name, text);
        if (index <= 0)
            Trace(Format("WS_AddParam:: key=[%s], value=[%s](len=%d) ", name.c_str(), shown.c_str(),
                         static_cast<int>(text.size())));
        else
            Trace(Format("WS_AddParamList:: index=[%d], key=[%s], value=[%s](len=%d)", index, name.c_str(),
                         shown.c_str(), static_cast<int>(text.size())));
        LibraryStores().params.Add(index, name, text);
        return 1;
    });
}

extern "C" int __stdcall WS_AddParam(const char *key, const char *value) {
    return WS_AddParamList(0, key, value);
}

extern "C" int __stdcall WS_Qualify(const char *url) {
    return UrlCall(url, "WS_Qualify()", "requestQualification", "msg1Vo");
}

extern "C" int __stdcall WS_Approval(const char *url) {
    return UrlCall(url, "WS_Approval()", "requestApproval", "msg3Vo");
}

extern "C" int __stdcall WS_Cancel(const char *url) {
    return UrlCall(url, "WS_Cancel()", "cancelApproval", "msg5Vo");
}

extern "C" int __stdcall WS_Ping(const char *url) {
    return UrlCall(url, "WS_Ping()", "doNotUseThisMethod", "msg1Vo");
}

extern "C" int __stdcall WS_CacheAndPing(const char *url) {
    return WS_Ping(url);
}

extern "C" int __stdcall WS_GetValue(int index, const char *field, char *out) {
    return Guarded(-1, [&] {
        const int record = index < 1 ? 1 : index;
        const std::string name = OrEmpty(field);
        const std::string key = ResultKey(name, record);
        const auto value = LibraryStores().results.Find(key);
        if (!value || !out) return -1;
        const std::size_t length = std::min(value->size(), kValueLimit);
        std::memcpy(out, value->data(), length);
        out[length] = '\0';
        Trace(Format("WS_GetValue:: index=[%d] key=[%s], value=[%s](len=%d)", record, key.c_str(),
                     TraceableValue(name, *value).c_str(), static_cast<int>(value->size())));
        return 1;
    });
}

extern "C" int __stdcall WS_Close(void) {
    return Guarded(1, [] {
        LogWrite("WS_Close()");
        ClearParams();
        ClearResults();
        Engine().reader.reset();
        return 1;
    });
}

extern "C" int __stdcall ProxyStart(void) {
    return Guarded(-1, [] { return gondalet::ProxyStart(); });
}

extern "C" void __stdcall ProxyStop(void) {
    Guarded(0, [] {
        gondalet::ProxyStop();
        return 0;
    });
}

extern "C" int __stdcall CloseLogUI(void) {
    return Guarded(0, [] { return gondalet::CloseLogUI(); });
}

extern "C" int __stdcall SocketCom(const char *host, int port, const char *text) {
    return Guarded(-1, [&] { return gondalet::SocketCom(OrEmpty(host), port, OrEmpty(text)); });
}
