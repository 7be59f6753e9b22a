#include "plugin_instance.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "browser_services.h"

namespace npkorvan {
namespace {

constexpr char kGreeting[] = "Hello World!";

// The instances between creation and destruction, for the Java side's peer numbers.
std::vector<PluginHandle> g_instances;

LRESULT CALLBACK InstanceWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto *record = static_cast<InstanceRecord *>(GetPropA(window, kInstanceProperty));
    if (!record) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_PAINT) {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        const int length = record->text ? static_cast<int>(std::strlen(record->text)) : 0;
        if (length > 1) TextOutA(dc, 0, 0, record->text, length - 1);
        EndPaint(window, &paint);
    } else {
        CallWindowProcA(record->previousProcedure, window, message, wParam, lParam);
    }
    return 0;
}

void Repaint(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

void ReleaseWindow(InstanceRecord &record) {
    if (!record.windowHandle) return;
    SetWindowLongPtrA(record.windowHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record.previousProcedure));
    RemovePropA(record.windowHandle, kInstanceProperty);
    record.windowHandle = nullptr;
    record.previousProcedure = nullptr;
}

}  // namespace

PluginError CreateInstanceRecord(PluginHandle instance, std::uint16_t mode) {
    auto *record = static_cast<InstanceRecord *>(BrowserAlloc(sizeof(InstanceRecord)));
    if (!record) return kPluginOutOfMemory;
    *record = InstanceRecord{nullptr, mode, BrowserCopyText(kGreeting), nullptr, nullptr};
    if (!record->text) {
        BrowserFree(record);
        return kPluginOutOfMemory;
    }
    instance->pluginData = record;
    g_instances.push_back(instance);
    return kPluginOk;
}

void DestroyInstanceRecord(PluginHandle instance) {
    std::erase(g_instances, instance);
    auto *record = static_cast<InstanceRecord *>(instance->pluginData);
    instance->pluginData = nullptr;
    if (!record) return;
    ReleaseWindow(*record);
    BrowserFree(record->text);
    BrowserFree(record);
}

void SubclassWindow(InstanceRecord &record, HWND window) {
    if (record.windowHandle) {
        if (window == record.windowHandle) {
            Repaint(window);
            return;
        }
        ReleaseWindow(record);
    }
    if (!window) return;
    SetPropA(window, kInstanceProperty, &record);
    record.previousProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InstanceWindowProcedure)));
    record.windowHandle = window;
    Repaint(window);
}

void ReplaceText(InstanceRecord &record, std::string_view text) {
    char *copy = BrowserCopyText(text);
    if (!copy) return;
    BrowserFree(record.text);
    record.text = copy;
    if (record.windowHandle) Repaint(record.windowHandle);
}

PluginHandle InstanceOfPeer(JavaInt peer) {
    const auto match = std::find_if(g_instances.begin(), g_instances.end(), [peer](PluginHandle instance) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(instance)) ==
               static_cast<std::uint32_t>(peer);
    });
    return match == g_instances.end() ? nullptr : *match;
}

}  // namespace npkorvan
