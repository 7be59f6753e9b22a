// The browser's function table as the plug-in keeps it between NP_Initialize and
// NP_Shutdown, and the memory service every record and text of an instance comes from.
#pragma once

#include <string_view>

#include "plugin_api.h"

namespace npkorvan {

void SetBrowser(const BrowserFunctionTable *browser);
const BrowserFunctionTable *Browser();

// nullptr without a browser or memory.
void *BrowserAlloc(std::uint32_t size);
void BrowserFree(void *block);
// A zero-terminated copy of text from the browser's memory, or nullptr.
char *BrowserCopyText(std::string_view text);

}  // namespace npkorvan
