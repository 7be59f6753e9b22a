// One embedded plug-in object: its record (kept as the instance's private data, in the
// browser's memory), the window it subclasses to paint its line of text, and the lookup of
// an instance from the peer number the Java side holds.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string_view>

#include "plugin_api.h"

namespace npkorvan {

struct InstanceRecord {
    PluginWindow *window;  // the browser's window record
    std::uint16_t mode;
    char *text;  // painted but for its last character
    HWND windowHandle;
    WNDPROC previousProcedure;
};
#if !defined(_WIN64)
static_assert(sizeof(InstanceRecord) == 20);
#endif

inline constexpr char kInstanceProperty[] = "instance->pdata";

// A record with the greeting text as the instance's private data: kPluginOutOfMemory when
// the browser has no memory for it.
PluginError CreateInstanceRecord(PluginHandle instance, std::uint16_t mode);
// Gives the window back, frees the record and clears the private data.
void DestroyInstanceRecord(PluginHandle instance);

// Subclasses window (nullptr: none) for the instance, undoing an earlier subclassing.
void SubclassWindow(InstanceRecord &record, HWND window);

// Replaces the text and repaints.
void ReplaceText(InstanceRecord &record, std::string_view text);

// The live instance whose handle, as the 32-bit number the Java side keeps, is peer.
PluginHandle InstanceOfPeer(JavaInt peer);

}  // namespace npkorvan
