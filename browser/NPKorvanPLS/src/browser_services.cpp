#include "browser_services.h"

#include <cstring>

namespace npkorvan {
namespace {

const BrowserFunctionTable *g_browser = nullptr;

}  // namespace

void SetBrowser(const BrowserFunctionTable *browser) {
    g_browser = browser;
}

const BrowserFunctionTable *Browser() {
    return g_browser;
}

void *BrowserAlloc(std::uint32_t size) {
    if (!g_browser || !g_browser->memAlloc) return nullptr;
    return g_browser->memAlloc(size);
}

void BrowserFree(void *block) {
    if (block && g_browser && g_browser->memFree) g_browser->memFree(block);
}

char *BrowserCopyText(std::string_view text) {
    auto *copy = static_cast<char *>(BrowserAlloc(static_cast<std::uint32_t>(text.size() + 1)));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

}  // namespace npkorvan
