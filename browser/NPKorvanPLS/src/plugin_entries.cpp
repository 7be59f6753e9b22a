// NPKorvanPLS.dll's entries: the three NP_ exports a browser calls on loading and
// unloading the plug-in, and the per-instance entries it finds in the plug-in's table.
// An instance starts the agent when its window is absent and switches auto-close off; the
// rest is a simple windowed plug-in that paints a line of text.
#include <windows.h>

#include "agent_messenger_win32.h"
#include "agent_start.h"
#include "browser_services.h"
#include "java_glue.h"
#include "plugin_api.h"
#include "plugin_instance.h"

namespace npkorvan {
namespace {

PluginFunctionTable *g_pluginTable = nullptr;

InstanceRecord *RecordOf(PluginHandle instance) {
    return static_cast<InstanceRecord *>(instance->pluginData);
}

PluginError NewInstance(const char *, PluginHandle instance, std::uint16_t mode, std::int16_t, char *[], char *[],
                        PluginSavedData *) {
    if (!instance) return kPluginInvalidInstance;
    if (const PluginError error = CreateInstanceRecord(instance, mode); error != kPluginOk) return error;
    // A start that fails is not reported: the page carries on without the agent.
    if (!agentlink::FindAgentWindow()) RunAgentProcess();
    SendAutoCloseOff();
    return kPluginOk;
}

PluginError DestroyInstance(PluginHandle instance, PluginSavedData **) {
    if (!instance) return kPluginInvalidInstance;
    DestroyInstanceRecord(instance);
    return kPluginOk;
}

PluginError SetWindow(PluginHandle instance, PluginWindow *window) {
    if (!instance || !RecordOf(instance)) return kPluginInvalidInstance;
    InstanceRecord &record = *RecordOf(instance);
    SubclassWindow(record, window ? static_cast<HWND>(window->window) : nullptr);
    record.window = window;
    return kPluginOk;
}

PluginError NewStream(PluginHandle instance, const char *, PluginStream *, PluginBool, std::uint16_t *) {
    return instance ? kPluginOk : kPluginInvalidInstance;
}

PluginError DestroyStream(PluginHandle instance, PluginStream *, PluginReason) {
    return instance ? kPluginOk : kPluginInvalidInstance;
}

void StreamAsFile(PluginHandle, PluginStream *, const char *) {}

constexpr std::int32_t kAnyAmount = 0x0FFFFFFF;

std::int32_t WriteReady(PluginHandle, PluginStream *) {
    return kAnyAmount;
}

// Everything written is taken (and not used).
std::int32_t Write(PluginHandle instance, PluginStream *, std::int32_t, std::int32_t length, void *) {
    return instance ? length : kPluginInvalidInstance;
}

void Print(PluginHandle, PluginPrintRequest *request) {
    if (request && request->mode == kPrintFullPage) request->fullPage.pluginPrinted = false;
}

void UrlNotify(PluginHandle, const char *, PluginReason, void *) {}

}  // namespace
}  // namespace npkorvan

using namespace npkorvan;

extern "C" PluginError WINAPI NP_GetEntryPoints(PluginFunctionTable *table) {
    if (!table) return kPluginInvalidFunctionTable;
    table->size = sizeof(PluginFunctionTable);
    table->version = kPluginApiVersion;
    table->newInstance = NewInstance;
    table->destroyInstance = DestroyInstance;
    table->setWindow = SetWindow;
    table->newStream = NewStream;
    table->destroyStream = DestroyStream;
    table->streamAsFile = StreamAsFile;
    table->writeReady = WriteReady;
    table->write = Write;
    table->print = Print;
    table->handleEvent = nullptr;
    g_pluginTable = table;
    return kPluginOk;
}

extern "C" PluginError WINAPI NP_Initialize(BrowserFunctionTable *browser) {
    if (!browser) return kPluginInvalidFunctionTable;
    SetBrowser(browser);
    if ((browser->version >> 8) > 0) return kPluginIncompatibleVersion;
    if ((browser->version & 0xFF) >= kApiMinorWithJava && g_pluginTable) {
        g_pluginTable->urlNotify = UrlNotify;
        g_pluginTable->javaClass = BindJavaClasses();
    }
    return kPluginOk;
}

extern "C" PluginError WINAPI NP_Shutdown() {
    ReleaseJavaClasses();
    SetBrowser(nullptr);
    return kPluginOk;
}
